#pragma once
// Shows the main window, opens the given files through their pages and saves
// a picture of each page and of the about box into a folder (for the README).
#include <QString>
#include <QStringList>

class CZIZID341EDlg;

bool RunScreenshotTour(CZIZID341EDlg& dlg, const QStringList& files, const QString& dir);
