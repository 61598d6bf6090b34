// Run by hand, not by CI (bench/wine_window_bench.sh runs it under Wine): the
// real main window on one emulated board that waits 100 us after each byte.
// Prints, for this one run:
//   paint   when the window was first painted (seconds since 1970, for the
//           caller who knows when it started the process) and how long after
//           main() began;
//   burn    a 20,000-byte image opened through the firmware page and burnt
//           with its Burn button: wall time until the page says the burn
//           ended, the protocol's own waits in that time (the floor), wall /
//           floor, and the process's CPU time over the burn, with the
//           window's thread's share of it;
//   timer   the resolution of the timer the waits sleep on, and whether they
//           take it for coarse (and spin the short delays whole).
//   build/bench/WindowBurnBench
// Without a display it runs on Qt's offscreen platform.
#include <QApplication>
#include <QEventLoop>
#include <QPushButton>
#include <QTimer>

#ifdef _WIN32
#include <windows.h>
#else
#include <ctime>
#endif

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "Application.h"
#include "FWUpdate.h"
#include "GuiThread.h"
#include "MainWindow.h"
#include "Prompts.h"
#include "programming/Waits.h"
#include "usb/CWinUsbDevice.h"
#include "usb/Trace.h"

namespace {

constexpr std::size_t kImageBytes = 20000;
constexpr const char* kBoard = "pid=1234,bcd=011f";  // the byte stream: a 100 us wait after each byte

double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double EpochSeconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

#ifdef _WIN32
double Seconds(const FILETIME& t) {
  return static_cast<double>((static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7;
}
#else
double Seconds(const timespec& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9; }
#endif

double CpuSeconds() {
#ifdef _WIN32
  FILETIME created, ended, kernel, user;
  if (!GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user)) return 0;
  return Seconds(kernel) + Seconds(user);
#else
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return Seconds(t);
#endif
}

// The calling thread's CPU time: the window's, called from its thread.
double ThreadCpuSeconds() {
#ifdef _WIN32
  FILETIME created, ended, kernel, user;
  if (!GetThreadTimes(GetCurrentThread(), &created, &ended, &kernel, &user)) return 0;
  return Seconds(kernel) + Seconds(user);
#else
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return Seconds(t);
#endif
}

// Sums the protocol's waits as the burn asks for them, from the burn's thread.
class WaitSum : public qx::ITraceSink {
 public:
  void OnTransfer(const qx::WINUSB_SETUP_PACKET&, std::span<const std::uint8_t>, bool) override {}
  void OnDelay(int microseconds) override { m_us += microseconds; }
  void OnSleep(int milliseconds) override { m_us += 1000LL * milliseconds; }
  double Seconds() const { return static_cast<double>(m_us.load()) / 1e6; }

 private:
  std::atomic<long long> m_us{0};
};

// Notes the first paint of the window.
class FirstPaint : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && m_epoch == 0) {
      m_epoch = EpochSeconds();
      m_wall = WallSeconds();
    }
    return QObject::eventFilter(watched, event);
  }
  double m_epoch = 0, m_wall = 0;
};

std::string WriteImage() {
  const auto path = std::filesystem::temp_directory_path() / "qx-window-burn-bench.bin";
  std::string bytes(kImageBytes, '\0');
  std::mt19937 random(1);
  for (auto& b : bytes) b = static_cast<char>(random());
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path.string();
}

template <typename Fn>
bool PumpUntil(Fn done, int seconds) {
  for (int waited = 0; waited < seconds * 1000 && !done(); waited += 10) PumpEventsFor(10);
  return done();
}

}  // namespace

int main(int argc, char** argv) {
  const double mainWall = WallSeconds();
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
      qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  AttachSkin(app);

  QString error;
  std::string note;
  auto backend = CZIZID341EApp::CreateBackend({QString::fromLatin1(kBoard)}, error, note);
  if (!backend) {
    std::fprintf(stderr, "%s\n", qPrintable(error));
    return 1;
  }
  qx::CWinUsbDevice device(backend);
  WaitSum waitSum;
  qx::CWaits waits(qx::SystemClock(), &waitSum);
  CZIZID341EDlg window(device, waits);
  FirstPaint paint;
  window.installEventFilter(&paint);
  window.show();
  if (!PumpUntil([&] { return paint.m_epoch != 0; }, 60)) {
    std::fprintf(stderr, "the window was never painted\n");
    return 1;
  }
  std::printf("paint  at %.6f s since 1970, %.3f s after main()\n", paint.m_epoch, paint.m_wall - mainWall);
  if (!PumpUntil([&] { return device.IsOpen(); }, 30)) {
    std::fprintf(stderr, "the board was never opened\n");
    return 1;
  }

  int messages = 0;
  QString lastMessage;
  SetMessageBoxFunction([&](QWidget*, const QString& text) {
    ++messages;
    lastMessage = text;
  });
  const QString image = QString::fromStdString(WriteImage());
  SetOpenFileFunction([&](QWidget*, const QString&, const QString&) { return image; });
  window.FwPage()->findChild<QPushButton*>(QStringLiteral("IDC_1001"))->click();
  SetOpenFileFunction(nullptr);
  if (messages) {
    std::fprintf(stderr, "opening the image: %s\n", qPrintable(lastMessage));
    return 1;
  }

  const double floorBefore = waitSum.Seconds();
  const double wall = WallSeconds(), cpu = CpuSeconds(), windowCpu = ThreadCpuSeconds();
  // As the program waits in its event loop: woken by the page's calls, not by
  // a poll of the bench's own.
  QEventLoop burnLoop;
  QObject::connect(window.FwPage(), &CFWUpdatePage::BurnRunning, &burnLoop, [&](bool running) {
    if (!running) burnLoop.quit();
  });
  QTimer::singleShot(600'000, &burnLoop, &QEventLoop::quit);
  window.FwPage()->findChild<QPushButton*>(QStringLiteral("IDC_1003"))->click();
  if (window.FwPage()->IsBurnRunning()) burnLoop.exec();
  const bool ended = !window.FwPage()->IsBurnRunning();
  const double burnWall = WallSeconds() - wall, burnCpu = CpuSeconds() - cpu;
  const double burnWindowCpu = ThreadCpuSeconds() - windowCpu;
  const double floor = waitSum.Seconds() - floorBefore;
  std::filesystem::remove(image.toStdString());
  const bool completed = window.FwPage()->LogText().contains(QStringLiteral("FW Write Completed!"));
  std::printf(
      "burn   %zu bytes: wall %.3f s  floor %.3f s  wall/floor %.4f  cpu %.3f s (the window's thread %.3f s)  "
      "cpu/wall %.3f  %s\n",
      kImageBytes, burnWall, floor, floor > 0 ? burnWall / floor : 0.0, burnCpu, burnWindowCpu, burnCpu / burnWall,
      completed ? "completed" : "NOT completed");
  std::printf("timer  resolution %.3f us as the waits see it: %s\n",
              std::chrono::duration<double, std::micro>(waits.Clock().TimerResolution()).count(),
              waits.CoarseTimer() ? "coarse, short delays spun" : "fine, delays slept but for a margin");
  if (messages) std::printf("message: %s\n", qPrintable(lastMessage));
  SetMessageBoxFunction(nullptr);
  return ended && completed ? 0 : 1;
}
