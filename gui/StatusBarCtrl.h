#pragma once
// A status bar of parts with fixed right edges (-1 reaches the right edge),
// placed along the bottom of its parent.
#include <QLabel>
#include <QStringList>
#include <QVector>
#include <QWidget>

class CStatusBarCtrl : public QWidget {
  Q_OBJECT

 public:
  explicit CStatusBarCtrl(QWidget* parent);

  void SetParts(const QVector<int>& rightEdges);
  void SetText(int part, const QString& text);
  QString GetText(int part) const;  // as set, line end included
  QString DisplayedText(int part) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void PlaceAtBottom();
  void LayoutParts();

  QVector<int> m_rightEdges;
  QVector<QLabel*> m_parts;
  QStringList m_texts;
};
