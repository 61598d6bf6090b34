#pragma once
// The dialog font and the dialog units the forms are laid out in.
#include <QFont>
#include <QRect>
#include <QSize>

// The pages' 10-point Song-style font, as 13 pixels (10 points at 96 dpi),
// drawn without antialiasing like the original bitmap strikes.
QFont DialogFont();
// The about box's 9-point font.
QFont AboutBoxFont();

// Base units measured as Windows does: the average width of A-Z a-z, rounded,
// and the font height.
QSize DialogBaseUnits(const QFont& font);

// Dialog units to pixels (MapDialogRect: 4 units per base width, 8 per height).
QRect DialogUnitsToPixels(const QSize& baseUnits, int x, int y, int cx, int cy);
