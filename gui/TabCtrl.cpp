/*
 * Provides a tab bar that can show no tab as selected, and the control that frames it. QTabBar
 * keeps a current index of its own, so m_noSelection overrides it in Selection and in painting.
 * CTabCtrl emits SelChange for clicks on a tab other than m_lastSelection; SetCurSel sets that
 * value without the signal.
 */
#include "TabCtrl.h"

#include <QMouseEvent>
#include <QStyleOptionTab>
#include <QStyleOptionTabWidgetFrame>
#include <QStylePainter>

void CNoSelectionTabBar::ClearSelection() {
  m_noSelection = true;
  update();
}

void CNoSelectionTabBar::Select(int index) {
  m_noSelection = false;
  setCurrentIndex(index);
  update();
}

void CNoSelectionTabBar::mousePressEvent(QMouseEvent* event) {
  // The flag must fall before the base class handles the press, because that emits tabBarClicked
  // and GetCurSel would still give -1 in a SelChange handler.
  if (m_noSelection && tabAt(event->position().toPoint()) >= 0) {
    m_noSelection = false;
    update();
  }
  QTabBar::mousePressEvent(event);
}

void CNoSelectionTabBar::paintEvent(QPaintEvent* event) {
  if (!m_noSelection) {
    QTabBar::paintEvent(event);
    return;
  }
  QStylePainter painter(this);
  for (int i = 0; i < count(); ++i) {
    QStyleOptionTab option;
    initStyleOption(&option, i);
    option.state &= ~QStyle::State_Selected;
    painter.drawControl(QStyle::CE_TabBarTab, option);
  }
}

CTabCtrl::CTabCtrl(QWidget* parent) : QWidget(parent), m_tabs(new CNoSelectionTabBar(this)) {
  m_tabs->setDrawBase(false);
  m_tabs->setExpanding(false);
  m_tabs->setFocusPolicy(Qt::NoFocus);  // no tab stop, as in the template
  connect(m_tabs, &QTabBar::tabBarClicked, this, [this](int index) {
    if (index < 0 || index == m_lastSelection) return;
    m_lastSelection = index;
    m_tabs->setCurrentIndex(index);  // before the bar's own press handling, so GetCurSel is current
    emit SelChange();
  });
}

int CTabCtrl::InsertItem(int index, const QString& text) {
  const bool noSelection = GetCurSel() < 0 && m_tabs->count() > 0;
  const int inserted = m_tabs->insertTab(index, text);
  // QTabBar makes the first inserted tab current by itself, so the unselected state is set again
  // after the insertion.
  if (noSelection || m_tabs->count() == 1) m_tabs->ClearSelection();
  m_tabs->resize(m_tabs->sizeHint().width(), m_tabs->sizeHint().height());
  return inserted;
}

void CTabCtrl::SetCurSel(int index) {
  m_lastSelection = index;
  if (index < 0) {
    m_tabs->ClearSelection();
    return;
  }
  m_tabs->Select(index);
}

QRect CTabCtrl::PageRect() const {
  // The pages start below the tabs: 22 pixels at 96 dpi, scaled with the dpi.
  const float dpi = static_cast<float>(logicalDpiX());
  QRect page = rect();
  // At 144 dpi the page starts 33 pixels down, 22 times 1.5.
  page.setTop(page.top() + static_cast<int>(22.0f * (dpi / 96.0f)));
  page.adjust(1, 0, -1, -1);
  return page;
}

void CTabCtrl::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  m_tabs->move(2, 2);
}

void CTabCtrl::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionTabWidgetFrame frame;
  frame.initFrom(this);
  frame.rect = rect().adjusted(0, m_tabs->geometry().bottom() - 1, 0, 0);
  frame.shape = QTabBar::RoundedNorth;
  painter.drawPrimitive(QStyle::PE_FrameTabWidget, frame);
}
