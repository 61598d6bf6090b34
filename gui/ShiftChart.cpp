/*
 * Draws a shift's figures as one line of rate and yield at the top, up to two failure reasons at
 * the bottom and stacked bars between them. SetFigures keeps a copy, puts the full list of reasons
 * in the tooltip and schedules a repaint, so painting reads only the stored copy.
 */
#include "ShiftChart.h"

#include <QPainter>

#include <algorithm>

namespace {

const QColor kPassColour(0x2e, 0x9d, 0x4a);
const QColor kFailColour(0xd0, 0x3a, 0x2f);
constexpr int kShownReasons = 2;  // all of them in the tooltip
// The time axis has room for this many intervals before the bars narrow.
constexpr int kSlots = 12;

}  // namespace

CShiftChart::CShiftChart(QWidget* parent) : QWidget(parent) { SetFigures(qx::ShiftFigures{}); }

void CShiftChart::SetFigures(const qx::ShiftFigures& figures) {
  m_figures = figures;
  setToolTip(ReasonTexts().join(QLatin1Char('\n')));
  update();
}

QString CShiftChart::RateText() const {
  return tr("%1 boards/hour, yield %2 %")
      .arg(QString::number(m_figures.boardsPerHour, 'f', 0), QString::number(m_figures.yieldPercent, 'f', 1));
}

// The order of failureReasons is kept, so its first entries are the ones painted.
QStringList CShiftChart::ReasonTexts() const {
  QStringList lines;
  for (const auto& [reason, count] : m_figures.failureReasons)
    lines << tr("%1 × %2").arg(count).arg(reason.empty() ? tr("(no reason given)") : QString::fromStdString(reason));
  return lines;
}

void CShiftChart::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QFontMetrics metrics(font());
  const int line = metrics.height();
  painter.drawText(QRect(0, 0, width(), line), Qt::AlignLeft | Qt::AlignVCenter, RateText());
  const QStringList reasons = ReasonTexts();
  const int shown = std::min<int>(kShownReasons, static_cast<int>(reasons.size()));
  // With a height of 100, a line of 15 and one reason, the reasons start at 85 and the bars fill
  // 19 to 81, a gap of 4 on either side.
  const int reasonsTop = height() - shown * line;
  for (int i = 0; i < shown; ++i)
    painter.drawText(QRect(0, reasonsTop + i * line, width(), line), Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(reasons[i], Qt::ElideRight, width()));
  PaintBars(painter, QRect(0, line + 4, width(), reasonsTop - line - 8));
}

void CShiftChart::PaintBars(QPainter& painter, const QRect& area) const {
  if (area.height() <= 0) return;
  painter.setPen(palette().color(QPalette::Mid));
  painter.drawLine(area.bottomLeft(), area.bottomRight());
  const auto& intervals = m_figures.intervals;
  if (intervals.empty()) return;
  // Starts at 1 so that intervals without boards do not cause a division by zero.
  int most = 1;
  for (const auto& interval : intervals) most = std::max(most, interval.passed + interval.failed);
  // At a width of 240, 5 intervals get slots of 20 with bars of 15, while 24 intervals get slots
  // of 10 with bars of 7.
  const int slot = std::max(1, area.width() / std::max(kSlots, static_cast<int>(intervals.size())));
  const int bar = std::max(1, slot * 3 / 4);
  for (std::size_t i = 0; i < intervals.size(); ++i) {
    const int x = area.left() + static_cast<int>(i) * slot + (slot - bar) / 2;
    // Both heights round down, so a stack never rises above the area. With a height of 60 and a
    // busiest interval of 20, 15 passed and 5 failed give 45 and 15.
    const int passHeight = area.height() * intervals[i].passed / most;
    const int failHeight = area.height() * intervals[i].failed / most;
    painter.fillRect(QRect(x, area.bottom() - passHeight, bar, passHeight), kPassColour);
    painter.fillRect(QRect(x, area.bottom() - passHeight - failHeight, bar, failHeight), kFailColour);
  }
}
