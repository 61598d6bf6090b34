#include "ProductionWindowSize.h"

#include <QEvent>
#include <QWidget>

#include "TabCtrl.h"

CProductionWindowSize::CProductionWindowSize(QWidget* window, QWidget* tabs, QWidget* page)
    : QObject(window),
      m_window(window),
      m_tabs(tabs),
      m_page(page),
      m_fixedWindow(window->size()),
      m_fixedTabs(tabs->size()) {
  m_window->setWindowFlag(Qt::WindowMaximizeButtonHint, true);
  m_window->installEventFilter(this);
  m_page->installEventFilter(this);
}

bool CProductionWindowSize::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_window && event->type() == QEvent::Resize) FitToWindow();
  if (watched == m_page && event->type() == QEvent::Show) AllowResizing(true);
  // Only leaving the page for another one; the window hiding or minimised hides the page too.
  if (watched == m_page && event->type() == QEvent::Hide && !m_page->isVisibleTo(m_window)) AllowResizing(false);
  return QObject::eventFilter(watched, event);
}

void CProductionWindowSize::AllowResizing(bool allowed) {
  if (allowed) {
    m_window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    return;
  }
  if (m_window->isMaximized()) m_window->showNormal();
  m_window->setMaximumSize(m_fixedWindow);
  m_window->resize(m_fixedWindow);
}

void CProductionWindowSize::FitToWindow() {
  const QSize extra = (m_window->size() - m_fixedWindow).expandedTo(QSize(0, 0));
  m_tabs->resize(m_fixedTabs + extra);
  if (auto* tabs = qobject_cast<CTabCtrl*>(m_tabs)) m_page->setGeometry(tabs->PageRect());
}
