#pragma once
// The application: the one device connection of the process, the start-up
// that keeps a second instance out, applies the skin and runs the main window.
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <string>

#include "AppOptions.h"
#include "programming/Waits.h"
#include "usb/CWinUsbDevice.h"
#include "usb/UsbBackend.h"

class CSingleInstance;
class QApplication;

class CZIZID341EApp {
 public:
  CZIZID341EApp() = default;
  CZIZID341EApp(const CZIZID341EApp&) = delete;
  CZIZID341EApp& operator=(const CZIZID341EApp&) = delete;

  // The whole run: start-up, the main window, shut-down. Gives the exit status.
  int InitInstance(int argc, char** argv);

  qx::CWinUsbDevice& Device() { return *m_device; }

  // Takes the instance lock; when another instance holds it, says so and gives false.
  static bool TakeSingleInstance(CSingleInstance& lock);
  // True when the command line asks for the version (--version before any "--").
  static bool AsksForVersion(const QStringList& arguments);
  // True when it asks for the help (--help, -h, -?, --help-all before any "--").
  static bool AsksForHelp(const QStringList& arguments);
  // Parses the command line; an error text when it is not usable.
  static std::optional<AppOptions> ParseOptions(const QStringList& arguments, QString& error);
  // The boards of --emulate, or the system's USB; `note` tells why USB is not there.
  static std::shared_ptr<qx::IUsbBackend> CreateBackend(const QStringList& emulate, QString& error, std::string& note);
  // The database the Line window watches: --line's URL, else the job's (--job or the last one), else the page's.
  static QString LineUrl(const AppOptions& options);

 private:
  int Run(const AppOptions& options);
  int RunLine(const AppOptions& options);

  std::shared_ptr<qx::IUsbBackend> m_backend;
  std::unique_ptr<qx::CWinUsbDevice> m_device;
  qx::CWaits m_waits;
};

// Applies the dialog font, the "windows" style and the skin to the application.
void AttachSkin(QApplication& app);
void DetachSkin(QApplication& app);

extern CZIZID341EApp theApp;
