/*
 * Draws a row of sunken labels along the bottom of the parent widget. SetParts rebuilds the edges,
 * labels and texts, three lists that share one index. An event filter on the parent calls
 * PlaceAtBottom at each resize, and that fits the bar to the parent before LayoutParts divides its
 * width.
 */
#include "StatusBarCtrl.h"

#include <QEvent>
#include <QFontMetrics>

CStatusBarCtrl::CStatusBarCtrl(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("IDC_11111"));
  // The bar takes its place and width from the parent, so the parent must not be null.
  parent->installEventFilter(this);
  PlaceAtBottom();
}

void CStatusBarCtrl::SetParts(const QVector<int>& rightEdges) {
  qDeleteAll(m_parts);
  m_parts.clear();
  m_rightEdges = rightEdges;
  m_texts = QStringList(rightEdges.size(), QString());
  for (int i = 0; i < rightEdges.size(); ++i) {
    auto* part = new QLabel(this);
    part->setObjectName(QStringLiteral("part%1").arg(i));
    part->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    part->setIndent(2);
    part->show();
    m_parts.push_back(part);
  }
  LayoutParts();
}

void CStatusBarCtrl::SetText(int part, const QString& text) {
  if (part < 0 || part >= m_parts.size()) return;
  m_texts[part] = text;
  // A status part shows one line; the line end the texts carry is not drawn.
  QString shown = text;
  shown.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
  m_parts[part]->setText(shown);
}

QString CStatusBarCtrl::GetText(int part) const { return part >= 0 && part < m_texts.size() ? m_texts[part] : QString(); }

QString CStatusBarCtrl::DisplayedText(int part) const {
  return part >= 0 && part < m_parts.size() ? m_parts[part]->text() : QString();
}

bool CStatusBarCtrl::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) PlaceAtBottom();
  return QWidget::eventFilter(watched, event);
}

void CStatusBarCtrl::PlaceAtBottom() {
  const int height = QFontMetrics(font()).height() + 8;
  setGeometry(0, parentWidget()->height() - height, parentWidget()->width(), height);
  raise();
  LayoutParts();
}

void CStatusBarCtrl::LayoutParts() {
  int left = 0;
  for (int i = 0; i < m_parts.size(); ++i) {
    // A negative edge means the bar's right end, and larger edges are cut to it: edges 100, 300,
    // -1 in a bar 250 wide give widths 98, 148 and 0.
    const int right = m_rightEdges[i] < 0 ? width() : std::min(m_rightEdges[i], width());
    m_parts[i]->setGeometry(left, 2, std::max(0, right - left - 2), height() - 2);
    left = right;
  }
}
