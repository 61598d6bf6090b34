#pragma once
// A tab control whose pages are its children, placed below the row of tabs,
// and which can stand with no tab selected (as the main window starts).
#include <QTabBar>
#include <QWidget>

class CNoSelectionTabBar : public QTabBar {
  Q_OBJECT

 public:
  using QTabBar::QTabBar;
  void ClearSelection();
  void Select(int index);
  int Selection() const { return m_noSelection ? -1 : currentIndex(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  bool m_noSelection = false;
};

class CTabCtrl : public QWidget {
  Q_OBJECT

 public:
  explicit CTabCtrl(QWidget* parent = nullptr);

  int InsertItem(int index, const QString& text);
  int GetCurSel() const { return m_tabs->Selection(); }
  void SetCurSel(int index);  // -1: no tab selected
  CNoSelectionTabBar* TabBar() const { return m_tabs; }
  // The page area in this control's coordinates at the screen's dpi.
  QRect PageRect() const;

 signals:
  void SelChange();  // the operator selected another tab

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  CNoSelectionTabBar* m_tabs;
  int m_lastSelection = -1;
};
