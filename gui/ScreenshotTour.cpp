#include "ScreenshotTour.h"

#include <QDir>
#include <QFileInfo>
#include <QPixmap>
#include <QPushButton>

#include <cstdio>

#include "AboutDlg.h"
#include "FWUpdate.h"
#include "GuiThread.h"
#include "Prompts.h"
#include "UpdateOSD.h"
#include "MainWindow.h"

namespace {

void OpenThroughPage(QWidget* page, const char* buttonName, const QString& file) {
  SetOpenFileFunction([file](QWidget*, const QString&, const QString&) { return file; });
  if (auto* button = page->findChild<QPushButton*>(QString::fromLatin1(buttonName))) button->click();
  SetOpenFileFunction(nullptr);
}

bool Save(QWidget& widget, const QString& dir, const char* name) {
  PumpEventsFor(100);
  const QString path = QDir(dir).filePath(QString::fromLatin1(name));
  const bool saved = widget.grab().save(path, "PNG");
  std::fprintf(stderr, "%s %s\n", saved ? "saved" : "could not save", qPrintable(path));
  return saved;
}

}  // namespace

bool RunScreenshotTour(CZIZID341EDlg& dlg, const QStringList& files, const QString& dir) {
  SetMessageBoxFunction([](QWidget*, const QString& text) { std::fprintf(stderr, "message: %s\n", qPrintable(text)); });
  QDir().mkpath(dir);
  dlg.show();
  PumpEventsFor(200);

  const char* osdButtons[] = {"IDC_1032", "IDC_1041", "IDC_1042"};
  int osdFiles = 0;
  for (const QString& file : files) {
    if (QFileInfo(file).suffix().compare(QStringLiteral("txt"), Qt::CaseInsensitive) == 0 && osdFiles < 3)
      OpenThroughPage(dlg.OsdPage(), osdButtons[osdFiles++], file);
    else
      OpenThroughPage(dlg.FwPage(), "IDC_1001", file);
  }

  bool saved = Save(dlg, dir, "firmware-page.png");
  dlg.SelectTab(1);
  saved = Save(dlg, dir, "osd-page.png") && saved;
  dlg.SelectTab(0);
  CAboutDlg about(&dlg);
  about.show();
  saved = Save(about, dir, "about-box.png") && saved;
  SetMessageBoxFunction(nullptr);
  return saved;
}
