// Run by hand, not by CI: opens a 16 MiB firmware image through the firmware
// page's Open button in the real main window and reports, for this one run,
// the wall time and CPU time until the Display Data panel has been painted,
// the same for scrolling the panel to its last row, and the process's resident
// memory before and at its peak.
//   build/bench/FwPageOpenBench [MiB]
// Without a display it runs on Qt's offscreen platform.
#include <QApplication>
#include <QAbstractScrollArea>
#include <QPushButton>
#include <QScrollBar>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "Application.h"
#include "FWUpdate.h"
#include "GuiThread.h"
#include "MainWindow.h"
#include "Prompts.h"
#include "programming/Waits.h"
#include "usb/CWinUsbDevice.h"
#include "usb/backends/EmulatedBackend.h"

namespace {

double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double PeakRssMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

double CurrentRssMiB() {
  long pages = 0, resident = 0;
  if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Written in small pieces: a buffer of the image's size, freed before the
// measurement, would raise malloc's threshold for handing large blocks back and
// so distort the resident figures.
std::string WriteImage(std::size_t bytes) {
  const auto path = std::filesystem::temp_directory_path() / ("qx-page-bench-" + std::to_string(::getpid()) + ".bin");
  std::ofstream out(path, std::ios::binary);
  std::mt19937 random(1);
  std::vector<char> piece(64 * 1024);
  for (std::size_t written = 0; written < bytes; written += piece.size()) {
    for (auto& b : piece) b = static_cast<char>(random());
    out.write(piece.data(), static_cast<std::streamsize>(std::min(piece.size(), bytes - written)));
  }
  return path.string();
}

// Lets the window lay out and paint what the last step changed.
void Settle(QWidget& window) {
  PumpEventsFor(1);
  window.grab();
  PumpEventsFor(1);
}

struct Span {
  double wall = 0, cpu = 0;
};

template <typename Fn>
Span Measure(Fn fn) {
  const double wall = WallSeconds(), cpu = CpuSeconds();
  fn();
  return {WallSeconds() - wall, CpuSeconds() - cpu};
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
      qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  const std::size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 16;
  QApplication app(argc, argv);
  AttachSkin(app);
  const std::string path = WriteImage(mib << 20);

  qx::CWinUsbDevice device(std::make_shared<qx::EmulatedBackend>());
  qx::CWaits waits;
  int status = 0;
  {
    CZIZID341EDlg window(device, waits);
    window.show();
    Settle(window);
    SetOpenFileFunction([&](QWidget*, const QString&, const QString&) { return QString::fromStdString(path); });
    SetMessageBoxFunction([&](QWidget*, const QString& text) {
      std::fprintf(stderr, "message: %s\n", qPrintable(text));
      status = 1;
    });
    const double rssBefore = CurrentRssMiB();

    const Span open = Measure([&] {
      window.findChild<QPushButton*>(QStringLiteral("IDC_1001"))->click();
      Settle(window);
    });
    const double rssOpen = CurrentRssMiB();
    const Span scroll = Measure([&] {
      auto* panel = window.findChild<QAbstractScrollArea*>(QStringLiteral("IDC_1017"));
      panel->verticalScrollBar()->setValue(panel->verticalScrollBar()->maximum());
      Settle(window);
    });

    std::printf("image: %zu MiB, opened through the firmware page (%s)\n", mib, status ? "refused" : "loaded");
    std::printf("open + first paint: wall %.3f s, cpu %.3f s\n", open.wall, open.cpu);
    std::printf("scroll to the end:  wall %.3f s, cpu %.3f s\n", scroll.wall, scroll.cpu);
    std::printf("rss: %.1f MiB before, %.1f MiB after opening, %.1f MiB peak\n", rssBefore, rssOpen, PeakRssMiB());
    SetOpenFileFunction(nullptr);
    SetMessageBoxFunction(nullptr);
  }
  DetachSkin(app);
  std::filesystem::remove(path);
  return status;
}
