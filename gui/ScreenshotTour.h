#pragma once
// Shows the main window, opens the given files through their pages and saves
// a picture of each page and of the about box into a folder (for the README).
// Given a job, it pictures that job's run on the production page instead.
#include <QString>
#include <QStringList>

class CZIZID341EDlg;
class CLineWindow;
struct AppOptions;

// `boards` is how many boards the run has in all, late arrivals too: the
// pictures of production wait for each of them.
bool RunScreenshotTour(CZIZID341EDlg& dlg, const AppOptions& options, const QString& dir, int boards);

// The Line window once it shows the database's stations, as line-window.png.
bool SaveLineWindowPicture(CLineWindow& window, const QString& dir);
