#pragma once
// Shows the main window, opens the given files through their pages and saves
// a picture of each page and of the about box into a folder (for the README).
#include <QString>
#include <QStringList>

class CZIZID341EDlg;

// `boards` is how many boards the run has in all, late arrivals too: the
// pictures of production wait for each of them.
bool RunScreenshotTour(CZIZID341EDlg& dlg, const QStringList& files, const QString& dir, int boards);
