#include "ScreenshotTour.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>

#include <cstdio>

#include "AboutDlg.h"
#include "AppOptions.h"
#include "BoardTile.h"
#include "BoardTiles.h"
#include "FWUpdate.h"
#include "GuiThread.h"
#include "ProductionPage.h"
#include "Prompts.h"
#include "UpdateOSD.h"
#include "MainWindow.h"
#include "LineWindow.h"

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

// Dispatches events until `done` holds or `seconds` have passed; true when it holds.
template <typename Fn>
bool PumpUntil(Fn done, int seconds) {
  for (int waited = 0; waited < seconds * 1000 && !done(); waited += 50) PumpEventsFor(50);
  return done();
}

// Saves the picture only once `state` holds, and holds still: a picture that
// shows another state than its name says is worse than none.
template <typename Fn>
bool SaveWhen(QWidget& widget, const QString& dir, const char* name, Fn state, int seconds) {
  if (!PumpUntil(state, seconds)) {
    std::fprintf(stderr, "not saved %s: the state it pictures did not come\n", name);
    return false;
  }
  PumpEventsFor(100);
  return state() && Save(widget, dir, name);
}

// The firmware page with the box that refuses a file it cannot read, the box
// drawn where it stands over the window.
bool FirmwareMessageShot(CZIZID341EDlg& dlg, const QString& dir) {
  QPixmap picture;
  SetMessageBoxFunction([&](QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("QX USB Programmer"), text, QMessageBox::Ok, parent);
    box.show();
    PumpEventsFor(200);
    picture = dlg.grab();
    QPainter painter(&picture);
    painter.drawPixmap(box.mapToGlobal(QPoint(0, 0)) - dlg.mapToGlobal(QPoint(0, 0)), box.grab());
  });
  OpenThroughPage(dlg.FwPage(), "IDC_1001", QStringLiteral("missing.hex"));
  SetMessageBoxFunction(nullptr);
  const QString path = QDir(dir).filePath(QStringLiteral("firmware-message.png"));
  const bool saved = !picture.isNull() && picture.save(path, "PNG");
  std::fprintf(stderr, "%s %s\n", saved ? "saved" : "could not save", qPrintable(path));
  return saved;
}

// The firmware page once its burn of the loaded file on the shown board has
// ended: the log and the progress as the burn left them.
bool FirmwareBurntShot(CZIZID341EDlg& dlg, const QString& dir) {
  CFWUpdatePage* page = dlg.FwPage();
  if (auto* burn = page->findChild<QPushButton*>(QStringLiteral("IDC_1003"))) burn->click();
  if (!page->IsBurnRunning()) {
    std::fprintf(stderr, "not saved firmware-burnt.png: the burn did not start\n");
    return false;
  }
  return SaveWhen(dlg, dir, "firmware-burnt.png", [page] { return !page->IsBurnRunning(); }, 120);
}

// Production on every board of the run, the window maximised as on a line
// monitor, pictured mid-run (a board failed, others part-way) and at the end.
bool ProductionTour(CZIZID341EDlg& dlg, const QString& dir, int boards, const char* running, const char* done) {
  CProductionPage* page = dlg.ProductionPage();
  dlg.SelectTab(2);
  dlg.setGeometry(dlg.screen()->availableGeometry());
  PumpEventsFor(200);
  if (auto* start = page->findChild<QPushButton*>(QStringLiteral("startButton"))) start->click();
  const auto count = [page](CBoardTile::State state, int minPercent) {
    int n = 0;
    for (CBoardTile* tile : page->Tiles()->InOrder()) n += tile->GetState() == state && tile->Percent() >= minPercent;
    return n;
  };
  bool saved = SaveWhen(dlg, dir, running, [&] {
    return count(CBoardTile::State::Failed, 0) > 0 && count(CBoardTile::State::Burning, 30) > 0;
  }, 60);
  // Done when every board of the run, the late ones too, has its result.
  saved = SaveWhen(dlg, dir, done, [&] {
    return page->Tiles()->Count() == boards && count(CBoardTile::State::Passed, 0) + count(CBoardTile::State::Failed, 0) == boards;
  }, 120) && saved;
  page->RequestStop();
  PumpUntil([page] { return !page->IsRunning(); }, 120);
  dlg.SelectTab(0);
  return saved;
}

}  // namespace

bool RunScreenshotTour(CZIZID341EDlg& dlg, const AppOptions& options, const QString& dir, int boards) {
  SetMessageBoxFunction([](QWidget*, const QString& text) { std::fprintf(stderr, "message: %s\n", qPrintable(text)); });
  QDir().mkpath(dir);
  dlg.show();
  PumpEventsFor(200);
  if (!options.job.isEmpty()) {
    // A refused job is pictured as the operator finds it, maximised, and nothing runs.
    if (!dlg.ProductionPage()->OpenJob(options.job, options.operatorMode)) {
      dlg.setGeometry(dlg.screen()->availableGeometry());
      const bool saved = Save(dlg, dir, "operator-refused.png");
      SetMessageBoxFunction(nullptr);
      return saved;
    }
    const bool saved = ProductionTour(dlg, dir, boards, "operator-running.png", "operator-done.png");
    SetMessageBoxFunction(nullptr);
    return saved;
  }
  const QStringList& files = options.loadFiles;

  const char* osdButtons[] = {"IDC_1032", "IDC_1041", "IDC_1042"};
  int osdFiles = 0;
  for (const QString& file : files) {
    if (QFileInfo(file).suffix().compare(QStringLiteral("txt"), Qt::CaseInsensitive) == 0 && osdFiles < 3)
      OpenThroughPage(dlg.OsdPage(), osdButtons[osdFiles++], file);
    else
      OpenThroughPage(dlg.FwPage(), "IDC_1001", file);
  }

  bool saved = Save(dlg, dir, "firmware-page.png");
  saved = FirmwareBurntShot(dlg, dir) && saved;
  dlg.SelectTab(1);
  saved = Save(dlg, dir, "osd-page.png") && saved;
  saved = ProductionTour(dlg, dir, boards, "production-running.png", "production-done.png") && saved;
  dlg.SelectTab(0);
  CAboutDlg about(&dlg);
  about.show();
  saved = Save(about, dir, "about-box.png") && saved;
  about.hide();
  saved = FirmwareMessageShot(dlg, dir) && saved;
  SetMessageBoxFunction(nullptr);
  return saved;
}

bool SaveLineWindowPicture(CLineWindow& window, const QString& dir) {
  window.show();
  return SaveWhen(window, dir, "line-window.png", [&] { return window.TileCount() > 0; }, 30);
}
