#pragma once
// The shift at a glance on the production page: boards per hour and yield,
// passes and failures over time since Start as stacked bars, and the failure
// reasons with their counts. It draws the figures it is given; they come from
// the run's records.
#include <QWidget>

#include "production/ShiftFigures.h"

class CShiftChart : public QWidget {
  Q_OBJECT

 public:
  explicit CShiftChart(QWidget* parent = nullptr);

  void SetFigures(const qx::ShiftFigures& figures);
  const qx::ShiftFigures& Figures() const { return m_figures; }
  // The lines above and below the bars, as drawn.
  QString RateText() const;
  QStringList ReasonTexts() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void PaintBars(QPainter& painter, const QRect& area) const;

  qx::ShiftFigures m_figures;
};
