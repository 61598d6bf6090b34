#pragma once
// A window for a line monitor: while the production page shows, the main
// window may be maximised or resized, and the page grows with it (its layouts
// give the tiles and the records the room); the firmware and OSD pages keep
// their fixed layout, so leaving the production page brings the window back
// to its fixed size.
#include <QObject>
#include <QSize>

class QWidget;

class CProductionWindowSize : public QObject {
  Q_OBJECT

 public:
  // `window` holds `tabs`, the tab control on which `page` lies.
  CProductionWindowSize(QWidget* window, QWidget* tabs, QWidget* page);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void AllowResizing(bool allowed);
  void FitToWindow();

  QWidget* m_window;
  QWidget* m_tabs;
  QWidget* m_page;
  QSize m_fixedWindow;
  QSize m_fixedTabs;
};
