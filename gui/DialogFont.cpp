/*
 * Builds the fixed-pixel dialog fonts and converts dialog units to pixels. DialogBaseUnits
 * measures a font, and its result is the scale DialogUnitsToPixels expects.
 */
#include "DialogFont.h"

#include <QFontMetrics>
#include <QStringList>

namespace {

QFont SongFont(int pixels) {
  QFont font;
  // Named explicitly: a lone "SimSun" silently resolves to a Latin serif here.
  font.setFamilies({QStringLiteral("AR PL UMing CN"), QStringLiteral("AR PL UMing TW"), QStringLiteral("SimSun"),
                    QStringLiteral("NSimSun")});
  font.setPixelSize(pixels);
  font.setStyleStrategy(QFont::NoAntialias);
  return font;
}

int MulDiv(int value, int numerator, int denominator) {
  // Half the denominator is added to round non-negative values to the nearest: 7 * 7 / 4 becomes
  // (49 + 2) / 4 = 12.
  return (value * numerator + denominator / 2) / denominator;
}

}  // namespace

QFont DialogFont() { return SongFont(13); }
QFont AboutBoxFont() { return SongFont(12); }

QSize DialogBaseUnits(const QFont& font) {
  const QFontMetrics metrics(font);
  const int width = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  // Halves the width per letter pair, rounding up: 340 pixels give 13, then 7.
  return {(width / 26 + 1) / 2, metrics.height()};
}

QRect DialogUnitsToPixels(const QSize& baseUnits, int x, int y, int cx, int cy) {
  const int bx = baseUnits.width();
  const int by = baseUnits.height();
  return {MulDiv(x, bx, 4), MulDiv(y, by, 8), MulDiv(cx, bx, 4), MulDiv(cy, by, 8)};
}
