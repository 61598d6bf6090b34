#pragma once
// What the desktop program's command line asks for.
#include <QString>
#include <QStringList>

struct AppOptions {
  QStringList emulate;       // --emulate SPEC: emulated boards instead of USB
  QString screenshotDir;     // --screenshots DIR: save each page as PNG and exit
  QStringList loadFiles;     // --load FILE: open these through the pages first
  QString job;               // --job FILE: the production page opens this job
  bool operatorMode = false;  // --operator: locked to the job until restarted
  bool fullScreen = false;    // --fullscreen: operator mode on the whole screen, not maximised
  QString language;          // --lang CODE: the operator's language; empty: the system's
  bool line = false;         // --line [URL]: the Line window alone
  QString lineUrl;           // its records database; empty: the job's, else the production page's
};
