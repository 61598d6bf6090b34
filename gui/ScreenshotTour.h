#pragma once
// Shows the main window, opens the given files through their pages and saves
// a picture of each page and of the about box into a folder (for the README).
// Given a job, it pictures that job's run on the production page instead.
#include <QString>
#include <QStringList>

class CZIZID341EDlg;
struct AppOptions;

bool RunScreenshotTour(CZIZID341EDlg& dlg, const AppOptions& options, const QString& dir);
