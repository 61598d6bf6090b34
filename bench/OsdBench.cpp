// OSD data: loading a file and streaming a text should cost the same per byte
// at any size (bytes per second flat across the ranges).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "osd/CUpdateOSD.h"
#include "osd/OsdFileLoader.h"
#include "usb/backends/EmulatedBackend.h"

namespace qx {
namespace {

void BM_ReadOsdFile(benchmark::State& state) {
  // The process id in the name keeps two benchmarks running at once from sharing a file.
  const auto path = std::filesystem::temp_directory_path() / ("qx-osd-bench-" + std::to_string(::getpid()) + ".txt");
  {
    // The inner scope closes the stream, so the whole file is written out before the first read is
    // timed.
    std::ofstream out(path, std::ios::binary);
    const std::string line = "00 1A ff 7B c0 de\r\n";
    // Only whole 19-byte lines are written, so the file can exceed the requested size by up to 18
    // bytes. The rate below uses the requested size.
    for (std::int64_t written = 0; written < state.range(0); written += static_cast<std::int64_t>(line.size()))
      out << line;
  }
  for (auto _ : state) benchmark::DoNotOptimize(ReadOsdFile(path.string()));
  state.SetBytesProcessed(state.iterations() * state.range(0));
  std::filesystem::remove(path);
}
BENCHMARK(BM_ReadOsdFile)->RangeMultiplier(8)->Range(1 << 20, 32 << 20)->Unit(benchmark::kMillisecond);

// Discards what the page reports, so the streaming benchmark times no output. The address text is
// the same for every region.
class SilentView : public IOsdPageView {
 public:
  void AppendLog(const std::string&) override {}
  void MessageBox(const std::string&) override {}
  void ShowProgress(bool) override {}
  void SetProgressPos(int) override {}
  std::string AddressText(OsdRegion) override { return "54000"; }
  void SetPathText(OsdRegion, const std::string&) override {}
};

void BM_StreamOsdData(benchmark::State& state) {
  auto backend = std::make_shared<EmulatedBackend>();
  // The board has to be added before the enumeration, so that there is an entry 0 to select.
  backend->AddBoard(BoardDescription{});
  CWinUsbDevice device(backend);
  device.EnumerateDevices();
  device.SelectDevice(0);
  // The waits are given this clock in place of the system's.
  ManualClock clock;
  CWaits waits(clock);
  SilentView view;
  CUpdateOSD page(device, view, waits);
  const std::string text(static_cast<std::size_t>(state.range(0)), 'a');
  for (auto _ : state) benchmark::DoNotOptimize(page.StreamOsdData(text));
  // Two hex digits make one data byte, so the rate counts half the text: 8192 characters are 4096
  // bytes.
  state.SetBytesProcessed(state.iterations() * state.range(0) / 2);
}
BENCHMARK(BM_StreamOsdData)->RangeMultiplier(8)->Range(8 << 10, 512 << 10)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qx

BENCHMARK_MAIN();
