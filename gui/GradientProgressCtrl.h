#pragma once
// The firmware page's progress bar: keeps its own range and position, paints
// the face colour outside the range and, inside it, a gradient fill over the
// completed extent with the percentage centred on it, rimmed so that it reads
// on every colour of the fill.
#include <QColor>
#include <QProgressBar>

#include <atomic>

class QPainter;

class CGradientProgressCtrl : public QProgressBar {
  Q_OBJECT

 public:
  explicit CGradientProgressCtrl(QWidget* parent = nullptr);

  void SetRange(int lower, int upper);
  void SetPos(int pos);
  int GetPos() const { return m_nPos.load(); }
  void SetFillStartColor(const QColor& color) { m_clrStart = color; }
  void SetFillEndColor(const QColor& color) { m_clrEnd = color; }
  void SetFillBackColor(const QColor& color) { m_clrBack = color; }
  void SetPercentTextColor(const QColor& color) { m_clrText = color; }
  void SetPercentVisible(bool visible) { m_bShowPercent = visible; }
  // The firmware page's bar: 0 to 100 in its colours, the percentage shown.
  void UseFirmwarePageStyle();

  // What the next paint draws: the filled extent in pixels along the bar (0
  // outside the range) and the percentage text (empty when none is drawn).
  int FillExtent() const;
  QString PercentText() const;
  static QString FormatPercent(float percent);  // "%3.0f %%"

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool InRange(int pos) const { return pos > m_nLower && pos <= m_nUpper; }
  bool IsVertical() const { return orientation() == Qt::Vertical; }
  QRect ClientRect() const;
  void DrawFill(QPainter& painter, const QRect& client, int extent, bool vertical) const;
  void DrawPercent(QPainter& painter, const QRect& client, const QString& text) const;

  int m_nLower = 0;
  int m_nUpper = 100;
  int m_nStep = 10;
  std::atomic<int> m_nPos{0};  // written by the burn, read by the painting
  QColor m_clrStart{255, 0, 0};
  QColor m_clrEnd{0, 0, 255};
  QColor m_clrBack;
  QColor m_clrText{255, 255, 255};
  bool m_bShowPercent = false;
};
