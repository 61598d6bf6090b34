#pragma once
// What the window tests share: prompts that record instead of blocking, and a
// main window over emulated boards whose waits never sleep.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QDir>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "Application.h"
#include "Prompts.h"
#include "StatusBarCtrl.h"
#include "MainWindow.h"
#include "programming/Waits.h"
#include "support/TestSupport.h"
#include "usb/CWinUsbDevice.h"
#include "usb/backends/EmulatedBackend.h"

namespace guitest {

inline QString Example(const char* name) { return QStringLiteral(QX_EXAMPLES_DIR "/") + QString::fromLatin1(name); }

// Message boxes are recorded; file dialogs hand out the queued paths in turn
// and are "cancelled" (empty path) once the queue is empty.
class Prompts {
 public:
  Prompts() {
    SetMessageBoxFunction([this](QWidget*, const QString& text) { boxes << text; });
    SetOpenFileFunction([this](QWidget*, const QString& title, const QString& filter) {
      dialogs << title + QStringLiteral(" ") + filter;
      return files.isEmpty() ? QString() : files.takeFirst();
    });
  }
  ~Prompts() {
    SetMessageBoxFunction(nullptr);
    SetOpenFileFunction(nullptr);
  }
  QStringList boxes;
  QStringList dialogs;
  QStringList files;
};

// The user's settings and data in folders of the test's own, so that no run
// sees another's or the user's. Linux: the XDG folders. Windows takes its
// known folders from the system, not from the environment: Qt's test-mode
// folders there (emptied first), INI settings in the private folder and the
// test program's own registry key emptied.
class PrivateHome {
 public:
  PrivateHome() {
#ifdef _WIN32
    QStandardPaths::setTestModeEnabled(true);
    m_data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir(m_data).removeRecursively();
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.filePath(QStringLiteral("config")));
    QSettings().clear();
#else
    m_data = m_dir.filePath(QStringLiteral("data"));
    qputenv("XDG_DATA_HOME", m_data.toUtf8());
    qputenv("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("config")).toUtf8());
#endif
  }
  bool IsValid() const { return m_dir.isValid(); }
  // True when `path` lies in the private data folders.
  bool Holds(const QString& path) const { return path.startsWith(m_data); }

 private:
  QTemporaryDir m_dir;
  QString m_data;
};

// The application's setting for every window: font, style and skin.
inline void UseProgramLook() {
  static bool applied = false;
  if (!applied) AttachSkin(*qApp);
  applied = true;
}

struct Rig {
  explicit Rig(const std::vector<std::string>& boards = {}) : Rig(std::make_shared<qx::EmulatedBackend>(), boards) {}
  // Boards behind a backend of the test's own making.
  Rig(std::shared_ptr<qx::EmulatedBackend> emulated, const std::vector<std::string>& boards)
      : backend(std::move(emulated)) {
    UseProgramLook();
    for (const auto& board : boards) backend->AddBoard(qx::test::Board(board));
    dlg = std::make_unique<CZIZID341EDlg>(device, waits);
  }
  ~Rig() { dlg.reset(); }

  template <typename T>
  T* Find(const char* name) const {
    return dlg->findChild<T*>(QString::fromLatin1(name));
  }
  QString Status(int part) const { return dlg->StatusBar()->GetText(part); }

  std::shared_ptr<qx::EmulatedBackend> backend;
  qx::CWinUsbDevice device{backend};
  qx::ManualClock clock;
  qx::CWaits waits{clock};
  Prompts prompts;
  std::unique_ptr<CZIZID341EDlg> dlg;
};

}  // namespace guitest
