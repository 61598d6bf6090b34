/*
 * Takes the process from its command line to its exit status. InitInstance answers version and
 * help first, then parses the options, applies the language and goes one of two ways: RunLine,
 * which takes neither the instance lock nor a backend, or Run, which creates the backend, builds
 * the device on it and shows the main window. ParseOptions and CreateBackend report trouble
 * through an error text that ends up on stderr. The backend, the device and the waits are members,
 * so they outlive the main window.
 */
#include "Application.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <QStyleFactory>

#include <chrono>
#include <cstdio>

#include "ProjectVersion.h"

#include "DialogFont.h"
#include "FWUpdate.h"
#include "GuiThread.h"
#include "Language.h"
#include "LineWindow.h"
#include "Prompts.h"
#include "ScreenshotTour.h"
#include "SingleInstance.h"
#include "MainWindow.h"
#include "ProductionPage.h"
#include "RecordsDbPanel.h"
#include "RememberedPaths.h"
#include "emulator/BoardDescription.h"
#include "production/JobFile.h"
#include "usb/backends/EmulatedBackend.h"
#include "usb/backends/NativeBackend.h"

CZIZID341EApp theApp;

// Q_INIT_RESOURCE declares a function of its own, so it has to be used in a function at global
// scope, not inside a namespace.
static void InitGuiResources() { Q_INIT_RESOURCE(qxgui); }

void AttachSkin(QApplication& app) {
  InitGuiResources();
  app.setStyle(QStyleFactory::create(QStringLiteral("Windows")));
  app.setFont(DialogFont());
  // A skin that cannot be opened is passed over: the style and font set above still apply.
  QFile skin(QStringLiteral(":/skin.qss"));
  if (skin.open(QIODevice::ReadOnly)) app.setStyleSheet(QString::fromUtf8(skin.readAll()));
}

void DetachSkin(QApplication& app) { app.setStyleSheet(QString()); }

bool CZIZID341EApp::TakeSingleInstance(CSingleInstance& lock) {
  if (lock.Acquire()) return true;
  ShowMessageBox(nullptr, QCoreApplication::translate("CZIZID341EApp", "程序已经运行！"));
  return false;
}

// A request for help comes back like an error, as nullopt with the text in error; ReportOptions
// tells the two apart. parse() is used because process() would print and end the process by
// itself.
std::optional<AppOptions> CZIZID341EApp::ParseOptions(const QStringList& arguments, QString& error) {
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("QX USB Programmer"));
  parser.addHelpOption();
  const QCommandLineOption emulate(QStringLiteral("emulate"),
                                   QStringLiteral("Work on an emulated board described by SPEC (repeatable)."),
                                   QStringLiteral("SPEC"));
  QCommandLineOption screenshots(QStringLiteral("screenshots"), QStringLiteral("Save each page as PNG into DIR, then exit."),
                                 QStringLiteral("DIR"));
  QCommandLineOption load(QStringLiteral("load"), QStringLiteral("Open FILE through its page first (repeatable)."),
                          QStringLiteral("FILE"));
  const QCommandLineOption lang(QStringLiteral("lang"),
                                QStringLiteral("Speak LANG (%1); the system's language decides without it.")
                                    .arg(LanguageChoices()),
                                QStringLiteral("LANG"));
  // Answered by InitInstance before any of this; declared to be listed and accepted.
  const QCommandLineOption version(QStringLiteral("version"), QStringLiteral("Print the program's version and exit."));
  screenshots.setFlags(QCommandLineOption::HiddenFromHelp);
  load.setFlags(QCommandLineOption::HiddenFromHelp);
  const QCommandLineOption job(QStringLiteral("job"),
                               QStringLiteral("Open the job FILE (.qxjob) on the production page."), QStringLiteral("FILE"));
  const QCommandLineOption operatorMode(
      QStringLiteral("operator"),
      QStringLiteral("With --job: the production page alone, locked to the job until the program is restarted."));
  const QCommandLineOption fullScreen(QStringLiteral("fullscreen"),
                                      QStringLiteral("With --operator: the whole screen instead of a maximised window."));
  const QCommandLineOption line(
      QStringLiteral("line"),
      QStringLiteral("Show the Line window alone: every station of the records database URL given after it, "
                     "else the job's, else the production page's."));
  parser.addOptions({emulate, screenshots, load, version, job, operatorMode, fullScreen, lang, line});
  if (!parser.parse(arguments)) {
    error = parser.errorText();
    return std::nullopt;
  }
  if (parser.isSet(QStringLiteral("help"))) {
    error = parser.helpText();
    return std::nullopt;
  }
  // --line takes the one argument that may follow it: the database's URL.
  const qsizetype allowed = parser.isSet(line) ? 1 : 0;
  // With "--line URL extra" two arguments are left over, allowed is 1 and at(1) names "extra";
  // without --line, at(0) names the first one.
  if (parser.positionalArguments().size() > allowed) {
    error = QStringLiteral("Unexpected argument: %1").arg(parser.positionalArguments().at(allowed));
    return std::nullopt;
  }
  if (parser.isSet(operatorMode) && !parser.isSet(job)) {
    error = QStringLiteral("--operator needs --job FILE");
    return std::nullopt;
  }
  // Together with the check above, this makes --fullscreen imply both --operator and --job, which
  // lets Run test fullScreen on its own.
  if (parser.isSet(fullScreen) && !parser.isSet(operatorMode)) {
    error = QStringLiteral("--fullscreen needs --operator");
    return std::nullopt;
  }
  if (parser.isSet(line) && parser.isSet(operatorMode)) {
    error = QStringLiteral("--line and --operator do not go together");
    return std::nullopt;
  }
  // Filled by position: the order here must match the fields of AppOptions, where a swap of two
  // strings or two flags would still compile. value(0) gives an empty string when --line came
  // without a URL.
  return AppOptions{parser.values(emulate),
                    parser.value(screenshots),
                    parser.values(load),
                    parser.value(job),
                    parser.isSet(operatorMode),
                    parser.isSet(fullScreen),
                    parser.value(lang),
                    parser.isSet(line),
                    parser.positionalArguments().value(0)};
}

// Whether one of `names` comes before any "--".
static bool AsksFor(const QStringList& arguments, const QStringList& names) {
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    if (arguments[i] == QStringLiteral("--")) return false;
    if (names.contains(arguments[i])) return true;
  }
  return false;
}

bool CZIZID341EApp::AsksForVersion(const QStringList& arguments) {
  return AsksFor(arguments, {QStringLiteral("--version")});
}

bool CZIZID341EApp::AsksForHelp(const QStringList& arguments) {
  return AsksFor(arguments, {QStringLiteral("--help"), QStringLiteral("-h"), QStringLiteral("-?"),
                             QStringLiteral("--help-all")});
}

// The command line's error or help text, with its exit status.
static int ReportOptions(const QString& text) {
  std::fprintf(stderr, "%s\n", qPrintable(text));
  // Qt's help text begins with "Usage" while no translation is loaded, and both callers run before
  // ApplyLanguage. So help ends with 0, and an error such as "--operator needs --job FILE" with 2.
  return text.startsWith(QStringLiteral("Usage")) ? 0 : 2;
}

// One unusable description refuses them all and gives null with the error set. Having no USB is
// not an error: the note is set, and the backend returned has no plan and hence no boards.
std::shared_ptr<qx::IUsbBackend> CZIZID341EApp::CreateBackend(const QStringList& emulate, QString& error,
                                                               std::string& note) {
  if (!emulate.isEmpty()) {
    std::vector<qx::BoardDescription> boards;
    for (const QString& text : emulate) {
      const auto parsed = qx::ParseBoardDescription(text.toStdString());
      if (!parsed.spec) {
        error = QStringLiteral("--emulate %1: %2").arg(text, QString::fromStdString(parsed.error));
        return nullptr;
      }
      boards.push_back(*parsed.spec);
    }
    // Boards with arrive= or leave= are plugged in and out at their times.
    auto backend = std::make_shared<qx::EmulatedBackend>();
    backend->Plan(std::move(boards));
    return backend;
  }
  std::string usbError;
  if (auto usb = qx::CreateNativeBackend(usbError)) return usb;
  // Without USB the program still runs, with no board to list.
  note = "USB is not available: " + usbError + "\r\n";
  return std::make_shared<qx::EmulatedBackend>();
}

int CZIZID341EApp::InitInstance(int argc, char** argv) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  // Before the application object, which needs a display.
  if (AsksForVersion(arguments)) {
    std::printf("qx-usb-programmer %s\n", QX_PROJECT_VERSION);
    return 0;
  }

  QString error;
  // The help needs an application object for its text, and no window: an
  // application object without a display, as on a server's console.
  if (AsksForHelp(arguments)) {
    QCoreApplication core(argc, argv);
    // The text arrives in error, so the returned options are not needed.
    ParseOptions(core.arguments(), error);
    return ReportOptions(error);
  }

  QApplication app(argc, argv);
  app.setApplicationName(QStringLiteral("QX USB Programmer"));
  app.setDesktopFileName(QStringLiteral("qx-usb-programmer"));

  // QApplication has already taken out the options Qt handles itself, such as -platform, so the
  // parser does not refuse them.
  const auto options = ParseOptions(app.arguments(), error);
  if (!options) return ReportOptions(error);

  // Comes before the lock and the windows, so that the message about a second instance and the
  // windows' texts can appear in the chosen language.
  if (!ApplyLanguage(app, options->language, error)) {
    std::fprintf(stderr, "%s\n", qPrintable(error));
    return 2;
  }

  // The Line window touches no board: it may run beside the program that burns.
  if (options->line) {
    AttachSkin(app);
    return RunLine(*options);
  }

  CSingleInstance instance;
  if (!TakeSingleInstance(instance)) return 1;

  AttachSkin(app);
  const int status = Run(*options);
  DetachSkin(app);
  return status;
}

int CZIZID341EApp::Run(const AppOptions& options) {
  QString error;
  std::string note;
  m_backend = CreateBackend(options.emulate, error, note);
  if (!m_backend) {
    std::fprintf(stderr, "%s\n", qPrintable(error));
    return 2;
  }
  m_device = std::make_unique<qx::CWinUsbDevice>(m_backend);
  // The protocol's long pauses on this thread keep the windows responsive.
  qx::SetThreadEventPump([](qx::WaitClock::duration maxWait) {
    // Rounded up and at least 1: a wait of 200 microseconds or of zero becomes 1 ms, one of 1.2 ms
    // becomes 2 ms.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(maxWait).count();
    PumpEventsFor(static_cast<int>(std::max<long long>(1, ms)));
  });

  int status = 0;
  {
    // The braces destroy the window while the event pump is still set and the device it was given
    // still exists.
    CZIZID341EDlg dlg(*m_device, m_waits);
    if (!note.empty()) dlg.FwPage()->InsertLog(note);
    // A screenshot run opens no job here, neither the given nor the remembered one; the tour gets
    // the options instead. The remembered job is opened only if its file still exists, and without
    // the operator lock.
    if (!options.job.isEmpty() && options.screenshotDir.isEmpty())
      dlg.ProductionPage()->OpenJob(options.job, options.operatorMode);
    else if (options.screenshotDir.isEmpty() && QFileInfo::exists(RememberedPath(kJobPathKey)))
      dlg.ProductionPage()->OpenJob(RememberedPath(kJobPathKey), false);  // the last job, as it was left
    if (!options.screenshotDir.isEmpty()) {
      status = RunScreenshotTour(dlg, options, options.screenshotDir, static_cast<int>(options.emulate.size())) ? 0 : 1;
    } else {
      // A station's monitor shows the production page as large as it can.
      if (options.fullScreen)
        dlg.showFullScreen();
      else if (options.operatorMode)
        dlg.showMaximized();
      else
        dlg.show();
      dlg.exec();  // its result does not change how the program ends
    }
  }
  // The pump serves the QApplication, which ends with InitInstance, so it is taken away before
  // that.
  qx::SetThreadEventPump(nullptr);
  return status;
}

QString CZIZID341EApp::LineUrl(const AppOptions& options) {
  if (!options.lineUrl.trimmed().isEmpty()) return options.lineUrl.trimmed();
  // As the production page would start: the job's database, else the one typed there.
  CRecordsDbPanel panel;
  // A job file that does not load is passed over and its error text dropped; Url() then gives what
  // the panel holds by itself.
  const QString jobPath = !options.job.isEmpty() ? options.job : RememberedPath(kJobPathKey);
  std::string error;
  if (!jobPath.isEmpty()) {
    if (const auto job = qx::LoadJobFile(jobPath.toStdString(), error)) panel.SetJobUrl(job->database);
  }
  return panel.Url();
}

int CZIZID341EApp::RunLine(const AppOptions& options) {
  const QString url = LineUrl(options);
  if (url.isEmpty()) {
    std::fprintf(stderr, "%s\n", qPrintable(CLineWindow::NoDatabaseText()));
    ShowMessageBox(nullptr, CLineWindow::NoDatabaseText());
    return 2;
  }
  CLineWindow window(url);
  // With --screenshots the window is saved as a picture and the event loop is not started.
  if (!options.screenshotDir.isEmpty()) return SaveLineWindowPicture(window, options.screenshotDir) ? 0 : 1;
  window.show();
  return QApplication::exec();
}
