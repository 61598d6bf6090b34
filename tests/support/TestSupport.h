/*
 * Gives tests emulated boards, an in-memory trace and views that store what they are told.
 * EmulatedRig adds boards to a backend, opens the first through CWinUsbDevice and collects the
 * transfers in TraceLines; OfflineFwPage does the same wiring for a firmware page with no board.
 * The recording classes take the place of windows and listeners, so a test calls the page or
 * selector and then reads their fields. Board and TempDir prepare the inputs.
 */
#pragma once
// Recorders shared by the tests: a trace in memory and a firmware page view.
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "image/DataDump.h"
#include "programming/FwPageView.h"
#include "programming/CFWUpdate.h"
#include "programming/Waits.h"
#include "usb/DeviceSelectorView.h"
#include "usb/CWinUsbDevice.h"
#include "usb/backends/EmulatedBackend.h"
#include "usb/TraceWriter.h"

namespace qx::test {

// The trace as lines, in the format qxprog --trace writes.
class TraceLines : public ITraceSink {
 public:
  void OnTransfer(const WINUSB_SETUP_PACKET& s, std::span<const std::uint8_t> d, bool ok) override {
    m_writer.OnTransfer(s, d, ok);
  }
  void OnDelay(int us) override { m_writer.OnDelay(us); }
  void OnSleep(int ms) override { m_writer.OnSleep(ms); }
  // Splits a copy of the text at its newlines, so reading leaves the trace as it is and it can go
  // on growing.
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    std::istringstream in(m_text.str());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // Empties the stream in place, because the writer stays bound to this same stream.
  void Clear() { m_text.str({}); }

 private:
  // Must stay above the writer, which is constructed on it.
  std::ostringstream m_text;
  TraceWriter m_writer{m_text};
};

// Calls may come from the burn's thread while the test runs on its own, so the reading methods
// take the mutex and return copies. The public fields do not lock by themselves: read them after
// the burn has been joined, or hold the mutex.
class RecordingFwView : public IFwPageView {
 public:
  void AppendLog(const std::string& t) override { Add("log", t); progress = 0; }
  void InsertLog(const std::string& t) override { Add("insert", t); }
  void MessageBox(const std::string& t) override { Add("box", t); }
  void FileFault(const std::string& t) override { Add("fault", t); }
  void SetProgressPos(int p) override { std::lock_guard l(m); progress = p; progressHistory.push_back(p); }
  void ShowProgress(bool v) override { std::lock_guard l(m); progressVisible = v; }
  void SetPercentText(const std::string& t) override { std::lock_guard l(m); percentText = t; }
  // Add locks and releases the mutex before the guard here takes it. The mutex is not recursive,
  // so taking the guard first would deadlock; BurnEnded keeps the same order.
  void EnablePage(bool e) override { Add("enable", e ? "1" : "0"); std::lock_guard l(m); pageEnabled = e; }
  void SetDataDump(std::shared_ptr<const std::vector<std::uint8_t>> image) override {
    std::lock_guard l(m);
    // A null image empties the dump.
    dataDump = image ? FormatDataDump(*image) : std::string();
  }
  void SetPathText(const std::string& t) override { std::lock_guard l(m); pathText = t; }
  void SelectMemSize(int i) override { std::lock_guard l(m); memSizeSelection = i; }
  std::string PacketSizeText() override { std::lock_guard l(m); return packetSize; }
  std::string PacketNumText() override { std::lock_guard l(m); return packetNum; }
  void SetPacketSizeText(const std::string& t) override { std::lock_guard l(m); packetSize = t; }
  void BurnEnded(bool completed) override { Add("ended", completed ? "1" : "0"); std::lock_guard l(m); burnEnded = completed; }

  // Every log text (appended or inserted) in order.
  std::string LogText() const {
    // Texts are joined with nothing between them, so line breaks appear only where the page sent
    // them.
    std::lock_guard l(m);
    std::string all;
    for (const auto& [kind, text] : events)
      if (kind == "log" || kind == "insert") all += text;
    return all;
  }
  std::vector<std::string> Faults() const {
    std::lock_guard l(m);
    std::vector<std::string> faults;
    for (const auto& [kind, text] : events)
      if (kind == "fault") faults.push_back(text);
    return faults;
  }
  std::vector<std::string> Boxes() const {
    std::lock_guard l(m);
    std::vector<std::string> boxes;
    for (const auto& [kind, text] : events)
      if (kind == "box") boxes.push_back(text);
    return boxes;
  }

  // Mutable so that the const readers can lock it.
  mutable std::mutex m;
  std::vector<std::pair<std::string, std::string>> events;
  std::vector<int> progressHistory;
  // Starts at -1 so that an untouched bar differs from one set to 0.
  int progress = -1;
  bool progressVisible = false;
  bool pageEnabled = true;
  std::string percentText, dataDump, pathText, packetSize = "32", packetNum = "0";
  int memSizeSelection = 1;
  // Empty until the first report, which tells a burn that has not ended from one that ended
  // incomplete (false).
  std::optional<bool> burnEnded;  // the outcome the burn worker reported last

 private:
  void Add(const char* kind, const std::string& t) { std::lock_guard l(m); events.emplace_back(kind, t); }
};

// A firmware page with no board behind it: nothing it sends reaches a device.
struct OfflineFwPage {
  // No board is ever added to this backend, and nothing here enumerates or selects a device.
  std::shared_ptr<EmulatedBackend> backend = std::make_shared<EmulatedBackend>();
  CWinUsbDevice device{backend};
  ManualClock clock;
  CWaits waits{clock};
  RecordingFwView view;
  CFWUpdate page{device, view, waits};
};

// A connection to emulated boards, opened on the first one.
struct EmulatedRig {
  // The boards go in before enumeration, which is what finds them. The sink is set before that, so
  // the trace also holds the traffic of listing and opening; a test that wants only its own
  // traffic clears it first. An empty list gives a rig with nothing selected.
  explicit EmulatedRig(const std::vector<BoardDescription>& specs = {BoardDescription{}}) {
    for (const auto& s : specs) backend->AddBoard(s);
    device.SetTraceSink(&trace);
    device.EnumerateDevices();
    if (!specs.empty()) device.SelectDevice(0);
    device.GetVidPid(&device.m_wVid, &device.m_wPid);
  }
  std::shared_ptr<EmulatedChip> Chip(std::size_t i = 0) { return backend->Chip(i); }

  // Declared before the device, which is constructed from it.
  std::shared_ptr<EmulatedBackend> backend = std::make_shared<EmulatedBackend>();
  CWinUsbDevice device{backend};
  TraceLines trace;
};

// The main window's device combo and status bar.
class RecordingSelectorView : public IDeviceSelectorView {
 public:
  // New items drop the selection, so the selector has to set it again after each refill.
  void SetComboItems(const std::vector<std::string>& texts) override { items = texts; selection = -1; }
  int ComboSelection() override { return selection; }
  void SetComboSelection(int index) override {
    // An index outside the list means no selection: with two items, 1 is kept, while 2 and -1 both
    // give -1.
    selection = index >= 0 && static_cast<std::size_t>(index) < items.size() ? index : -1;
  }
  std::string ComboItemText(int index) override { return items.at(static_cast<std::size_t>(index)); }
  void SetStatusText(int part, const std::string& text) override { status.at(static_cast<std::size_t>(part)) = text; }

  std::vector<std::string> items;
  int selection = -1;
  // Two status bar parts; at() throws for an index other than 0 or 1.
  std::vector<std::string> status{"", ""};
};

// The firmware page's side of each opening.
class RecordingOpenedListener : public IDeviceOpenedListener {
 public:
  void DeviceOpened(std::uint16_t chipCode) override { chipCodes.push_back(chipCode); }
  std::vector<std::uint16_t> chipCodes;
};

// Throws on text that does not parse, so a typing error in a test's board stops the test with the
// parser's message instead of running on some default board.
inline BoardDescription Board(const std::string& text) {
  auto parsed = ParseBoardDescription(text);
  if (!parsed.spec) throw std::runtime_error(parsed.error);
  return *parsed.spec;
}

// A fresh directory, removed with everything in it at the end of the test.
class TempDir {
 public:
  // Draws a random name and claims it by creating the directory. A name already taken is never
  // shared: the loop tries another, up to 100 times, and then throws.
  TempDir() {
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
      auto name = std::filesystem::temp_directory_path() /
                  ("qx-test-" + std::to_string(random()) + "-" + std::to_string(counter++));
      if (std::filesystem::create_directory(name)) {  // false when it exists already
        m_path = name;
        return;
      }
    }
    throw std::runtime_error("cannot create a temporary directory");
  }
  ~TempDir() {
    // Removal errors are dropped, since throwing from a destructor would end the test program.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
  }
  // A copy would remove the directory while the other object still uses it.
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return m_path; }
  // Writes `contents` as the file `name` and returns its path.
  std::string Write(const std::string& name, const std::string& contents) const {
    const auto path = m_path / name;
    // Binary mode writes the bytes unchanged, and the unnamed stream closes here, so the file is
    // complete when its path is returned.
    std::ofstream(path, std::ios::binary) << contents;
    return path.string();
  }

 private:
  std::filesystem::path m_path;
};

}  // namespace qx::test
