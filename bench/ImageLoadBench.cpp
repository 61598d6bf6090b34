// Loading firmware files through the Open button (read, parse, version line;
// the page's view formats the data dump's rows as it shows them) and
// formatting the whole data dump, for a 256 KiB image in each format and a
// 16 MiB HEX file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "image/DataDump.h"
#include "programming/HeadlessFwView.h"
#include "image/HexImage.h"
#include "programming/CFWUpdate.h"
#include "usb/backends/EmulatedBackend.h"

namespace qx {
namespace {

// Stands in for the page's view, so the load benchmarks time no display work. Message text goes to
// stderr, where a refused file shows up beside the results, and DoNotOptimize keeps the dump's
// image pointer from being optimised away.
struct NullView : HeadlessFwView {
  void MessageBox(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
  void SetDataDump(std::shared_ptr<const std::vector<std::uint8_t>> image) override {
    benchmark::DoNotOptimize(image.get());
  }
};

// The fixed seed gives the same bytes on every run, so timings of different builds compare like
// with like.
std::vector<BYTE> RandomImage(std::size_t size) {
  std::mt19937 random(1);
  std::vector<BYTE> image(size);
  for (auto& b : image) b = static_cast<BYTE>(random());
  return image;
}

// Appends one Intel HEX record: count, offset, type, data, checksum. The offset may exceed 16
// bits: the field prints its low 16, and the higher bits add only multiples of 0x100 to the sum,
// which the last mask drops. The base record for 0x10000 has data 00 01, so the sum is 2 + 4 + 1 =
// 7 and the line is :020000040001F9.
void PutRecord(std::string& out, unsigned type, unsigned offset, const BYTE* data, unsigned n) {
  char field[16];
  unsigned sum = n + (offset >> 8) + (offset & 0xFF) + type;
  std::snprintf(field, sizeof field, ":%02X%04X%02X", n, offset & 0xFFFF, type);
  out += field;
  for (unsigned i = 0; i < n; ++i) {
    std::snprintf(field, sizeof field, "%02X", data[i]);
    out += field;
    sum += data[i];
  }
  // The checksum brings the record's byte sum to zero modulo 256. The outer mask matters when the
  // sum's low byte is already 0: 0x100 would otherwise print as three digits.
  std::snprintf(field, sizeof field, "%02X\r\n", (0x100 - (sum & 0xFF)) & 0xFF);
  out += field;
}

// 16 data bytes a record, a linear base record at each 64 KiB.
std::string HexText(const std::vector<BYTE>& image) {
  std::string out;
  // A full record takes 45 characters for 16 bytes, so three per byte also leaves room for the
  // base records and the end record, and the string need not grow.
  out.reserve(image.size() * 3);
  // The image size must be a multiple of 16, because each pass reads a full 16 bytes from the
  // image.
  for (std::size_t at = 0; at < image.size(); at += 16) {
    // Data records carry only 16 offset bits, so the upper half of the address has to be sent
    // before the first record of each 64 KiB block. At 0x120000 the base bytes are 00 12.
    if (at % 0x10000 == 0) {
      const BYTE base[2] = {static_cast<BYTE>(at >> 24), static_cast<BYTE>(at >> 16)};
      PutRecord(out, 4, 0, base, 2);
    }
    PutRecord(out, 0, static_cast<unsigned>(at), image.data() + at, 16);
  }
  out += ":00000001FF\r\n";
  return out;
}

// "0x12, " for each byte, 16 a line.
std::string TxtText(const std::vector<BYTE>& image) {
  std::string out;
  char field[8];
  for (std::size_t i = 0; i < image.size(); ++i) {
    std::snprintf(field, sizeof field, "0x%02X,", image[i]);
    out += field;
    out += (i % 16 == 15) ? "\r\n" : " ";
  }
  return out;
}

// The temporary stream is destroyed at the end of its statement, so the file is flushed and closed
// before the path is returned. Binary mode keeps the contents byte for byte.
std::string WriteFile(const std::string& name, const std::string& contents) {
  const auto path = (std::filesystem::temp_directory_path() / ("qx-bench-" + name)).string();
  std::ofstream(path, std::ios::binary) << contents;
  return path;
}

// Built on first use and then shared, so the 256 KiB benchmarks work on identical bytes. They call
// it before their timed loops.
const std::vector<BYTE>& Image256K() {
  static const auto image = RandomImage(256 * 1024);
  return image;
}

// Times the Open button's handler on one file. The page and device are made once, outside the
// timed loop, and the same page is reloaded on every iteration. The file is deleted at the end, so
// the caller must write it anew for each call, as the benchmarks here do.
void LoadFile(benchmark::State& state, const std::string& path, std::size_t fileBytes) {
  CWinUsbDevice device(std::make_shared<EmulatedBackend>());
  CWaits waits;
  NullView view;
  CFWUpdate page(device, view, waits);
  for (auto _ : state) {
    page.OnBnClickedOpen(path);
    benchmark::DoNotOptimize(page.m_pImage.get());
  }
  // Throughput counts the bytes of the file, not of the image in it, so a HEX or TXT rate is not
  // directly comparable with the BIN one.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fileBytes));
  std::filesystem::remove(path);
}

void BM_LoadHex256K(benchmark::State& state) {
  const auto text = HexText(Image256K());
  LoadFile(state, WriteFile("256k.hex", text), text.size());
}

void BM_LoadBin256K(benchmark::State& state) {
  const auto& image = Image256K();
  LoadFile(state, WriteFile("256k.bin", std::string(image.begin(), image.end())), image.size());
}

void BM_LoadTxt256K(benchmark::State& state) {
  const auto text = TxtText(Image256K());
  LoadFile(state, WriteFile("256k.txt", text), text.size());
}

void BM_DataDump256K(benchmark::State& state) {
  const auto& image = Image256K();
  for (auto _ : state) benchmark::DoNotOptimize(FormatDataDump(image).data());
  // Counts image bytes, not the characters of the formatted text.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * image.size()));
}

void BM_LoadHex16M(benchmark::State& state) {
  const auto text = HexText(RandomImage(16u << 20));
  LoadFile(state, WriteFile("16m.hex", text), text.size());
}

// The HEX parser alone over a 16 MiB image's text (about 45 MB), from a fresh
// copy each time (the parser may use its text as scratch space).
void BM_ParseHex16M(benchmark::State& state) {
  const auto text = HexText(RandomImage(16u << 20));
  // Allocated once, outside the loop. The copy into it is inside, so the reported time includes
  // copying the text as well as parsing it.
  std::vector<char> scratch(text.size());
  for (auto _ : state) {
    std::copy(text.begin(), text.end(), scratch.begin());
    auto parsed = ParseHexImage(scratch);
    benchmark::DoNotOptimize(parsed.image->bytes.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

BENCHMARK(BM_LoadHex256K)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadBin256K)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadTxt256K)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DataDump256K)->Unit(benchmark::kMillisecond);
// A fixed count replaces the library's search for an iteration count, which keeps the run short
// for the large image.
BENCHMARK(BM_LoadHex16M)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ParseHex16M)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace qx

BENCHMARK_MAIN();
