#include "ProductionWindowSize.h"

#include <QEvent>
#include <QWidget>

#include "TabCtrl.h"

namespace {

// How the page's parts take the extra room: the tiles get two thirds of the
// height, the records the rest; the job's line, the tiles and the records all
// of the width, the shift's figures keep their size at the right.
struct Stretch {
  const char* name;
  bool widen;      // else moved right by the extra width
  int growShare;   // of the extra height, in thirds
  int moveShare;   // down by this many thirds of the extra height
};

constexpr Stretch kStretches[] = {
    {"IDC_STATIC_1", true, 0, 0},   {"IDC_1101", true, 0, 0},       {"IDC_STATIC_26", true, 2, 0},
    {"IDC_1113", true, 2, 0},       {"IDC_STATIC_28", true, 1, 2},  {"IDC_1114", true, 1, 2},
    {"recordsDbPanel", true, 0, 2}, {"IDC_STATIC_30", false, 1, 2}, {"IDC_1119", false, 1, 2},
    {"jobRefusal", true, 0, 0},     {"checkJobButton", false, 0, 0}, {"lineButton", false, 0, 2},
};

}  // namespace

CProductionWindowSize::CProductionWindowSize(QWidget* window, QWidget* tabs, QWidget* page)
    : QObject(window),
      m_window(window),
      m_tabs(tabs),
      m_page(page),
      m_fixedWindow(window->size()),
      m_fixedTabs(tabs->size()),
      m_fixedPage(page->size()) {
  for (const Stretch& stretch : kStretches)
    if (auto* child = page->findChild<QWidget*>(QString::fromLatin1(stretch.name))) m_fixedChildren[child] = child->geometry();
  m_window->setWindowFlag(Qt::WindowMaximizeButtonHint, true);
  m_window->installEventFilter(this);
  m_page->installEventFilter(this);
}

bool CProductionWindowSize::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_window && event->type() == QEvent::Resize) FitToWindow();
  if (watched == m_page && event->type() == QEvent::Resize) StretchPage();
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

void CProductionWindowSize::StretchPage() {
  const QSize extra = (m_page->size() - m_fixedPage).expandedTo(QSize(0, 0));
  for (const Stretch& stretch : kStretches) {
    auto* child = m_page->findChild<QWidget*>(QString::fromLatin1(stretch.name));
    const auto fixed = m_fixedChildren.find(child);
    if (fixed == m_fixedChildren.end()) continue;
    QRect rect = fixed->second;
    rect.translate(0, extra.height() * stretch.moveShare / 3);
    if (stretch.widen)
      rect.setWidth(rect.width() + extra.width());
    else
      rect.translate(extra.width(), 0);
    rect.setHeight(rect.height() + extra.height() * stretch.growShare / 3);
    child->setGeometry(rect);
  }
}
