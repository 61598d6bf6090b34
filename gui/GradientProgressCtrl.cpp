/*
 * Paints a progress bar from its own range and position, which it also passes on to QProgressBar.
 * The setters for these store the values and request a repaint; paintEvent then draws the border,
 * the background, the gradient and the text, in that order. The position is atomic, so the methods
 * that compute from it read it once into a local and check that copy against the range.
 */
#include "GradientProgressCtrl.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPalette>

CGradientProgressCtrl::CGradientProgressCtrl(QWidget* parent)
    : QProgressBar(parent), m_clrBack(palette().color(QPalette::Button)) {
  setTextVisible(false);
  // Everything inside the border is painted here, so no background erase.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void CGradientProgressCtrl::SetRange(int lower, int upper) {
  m_nLower = lower;
  m_nUpper = upper;
  // The lower end itself counts as outside the range, so the bar shows no fill or text until
  // SetPos goes above it.
  m_nPos = lower;
  setRange(lower, upper);
  update();
}

void CGradientProgressCtrl::SetPos(int pos) {
  m_nPos = pos;
  setValue(pos);
  update();  // also outside the range, where setValue changes nothing
}

void CGradientProgressCtrl::UseFirmwarePageStyle() {
  SetRange(0, 100);
  SetFillBackColor(QColor(255, 255, 0));
  SetFillStartColor(QColor(255, 0, 0));
  SetFillEndColor(QColor(0, 0, 255));
  SetPercentTextColor(QColor(0, 255, 0));
  SetPercentVisible(true);
}

QRect CGradientProgressCtrl::ClientRect() const { return rect().adjusted(1, 1, -1, -1); }

int CGradientProgressCtrl::FillExtent() const {
  const int pos = m_nPos;
  if (!InRange(pos)) return 0;
  const QRect client = ClientRect();
  const int length = IsVertical() ? client.height() : client.width();
  // Measured from 0 to the upper end, not over the range's width.
  if (m_nUpper == 0) return length;
  // With a range of 50 to 100 on 200 pixels, position 75 fills 150 pixels, while PercentText gives
  // 50 %. The return above avoids dividing by an upper end of 0.
  return static_cast<int>(static_cast<float>(pos) / static_cast<float>(m_nUpper) * static_cast<float>(length));
}

QString CGradientProgressCtrl::FormatPercent(float percent) { return QString::asprintf("%3.0f %%", percent); }

QString CGradientProgressCtrl::PercentText() const {
  const int pos = m_nPos;
  if (!m_bShowPercent || !InRange(pos)) return {};
  // The divisor cannot be 0: InRange holds only when the lower end is below the upper one.
  return FormatPercent(static_cast<float>(pos - m_nLower) * 100.0f / static_cast<float>(m_nUpper - m_nLower));
}

void CGradientProgressCtrl::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::Mid));
  // A one-pixel outline reaches one pixel past the rectangle's width and height, so both are
  // reduced to keep it inside the widget.
  painter.drawRect(rect().adjusted(0, 0, -1, -1));  // the control's border

  const QRect client = ClientRect();
  if (!InRange(m_nPos)) {
    painter.fillRect(client, palette().color(QPalette::Button));
    return;
  }
  DrawFill(painter, client, FillExtent(), IsVertical());
  const QString text = PercentText();
  if (!text.isEmpty()) DrawPercent(painter, client, text);
}

void CGradientProgressCtrl::DrawPercent(QPainter& painter, const QRect& client, const QString& text) const {
  // A dark rim under the text keeps it readable on every colour of the gradient and on the face.
  const int luma = (299 * m_clrText.red() + 587 * m_clrText.green() + 114 * m_clrText.blue()) / 1000;
  // The luma weights add up to 1000, so the result runs from 0 to 255. Pure green gives 149 and
  // gets a black rim.
  const QColor rim = luma > 128 ? QColor(0, 0, 0) : QColor(255, 255, 255);
  painter.setPen(rim);
  for (const QPoint offset : {QPoint(-1, 0), QPoint(1, 0), QPoint(0, -1), QPoint(0, 1)})
    painter.drawText(client.translated(offset), Qt::AlignCenter | Qt::TextSingleLine, text);
  // The text goes on last, over the four shifted copies, which leaves only their edges visible.
  painter.setPen(m_clrText);
  painter.drawText(client, Qt::AlignCenter | Qt::TextSingleLine, text);
}

void CGradientProgressCtrl::DrawFill(QPainter& painter, const QRect& client, int extent, bool vertical) const {
  painter.fillRect(client, m_clrBack);
  if (extent <= 0) return;
  QRect filled = client;
  QLinearGradient gradient;
  if (vertical) {  // grows upwards from the bottom
    // bottom() is the last row inside the rectangle, hence the + 1: with bottom 20 and extent 5,
    // rows 16 to 20 are filled.
    filled.setTop(client.bottom() - extent + 1);
    gradient = QLinearGradient(filled.bottomLeft(), filled.topLeft());
  } else {
    filled.setWidth(extent);
    gradient = QLinearGradient(filled.topLeft(), filled.topRight());
  }
  // The gradient spans the filled part, not the whole bar, so the end colour sits at the leading
  // edge at every position.
  gradient.setColorAt(0, m_clrStart);
  gradient.setColorAt(1, m_clrEnd);
  painter.fillRect(filled, gradient);
}
