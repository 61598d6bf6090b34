/*
 * Keeps a list of simulated boards under one mutex and answers listing, opening and location
 * queries from it. Adding or removing a board changes the list first and raises the hot-plug event
 * after the lock is released, so a handler may call back into the backend. Planned boards with
 * times are handled by one extra thread, which goes through the same add and remove calls and is
 * stopped and joined on destruction. An opened file talks to its chip directly, without the
 * backend's mutex.
 */
#include "usb/backends/EmulatedBackend.h"

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cstdio>

#include "usb/DevicePaths.h"

namespace qx {
namespace {

// The instance segment the platform makes up for a board without a serial
// number: its second field names the parent hub, the last the port.
std::string InstanceOf(const std::vector<int>& hub, int port) {
  // On hub {1}, port 3 gives "6&2f1c0a03&0&3"; the mask keeps the hexadecimal part at two digits
  // for larger ports.
  char text[64];
  if (hub == std::vector<int>{1}) {
    std::snprintf(text, sizeof text, "6&2f1c0a%02x&0&%d", port & 0xFF, port);
    return text;
  }
  std::uint32_t hash = 2166136261u;  // FNV-1a over the hub chain
  // The order of the chain counts, so {1, 2} and {2, 1} give different hashes, while boards on the
  // same hub share one. The unsigned product simply wraps.
  for (const int number : hub) hash = (hash ^ static_cast<std::uint32_t>(number)) * 16777619u;
  std::snprintf(text, sizeof text, "6&%08x&0&%d", static_cast<unsigned>(hash), port);
  return text;
}

// The chip's faults as a transfer's status: a gone chip vanished, a stall refused.
TransferStatus StatusOfChip(bool handled, bool gone) {
  if (handled) return TransferStatus::Done;
  return gone ? TransferStatus::Vanished : TransferStatus::Refused;
}

// Shares ownership of the chip, so a file still held after RemoveBoard has a chip to ask, by then
// unplugged.
class EmulatedDeviceFile : public IUsbDeviceFile {
 public:
  explicit EmulatedDeviceFile(std::shared_ptr<EmulatedChip> chip) : m_chip(std::move(chip)) {}
  TransferStatus ControlTransfer(const WINUSB_SETUP_PACKET& setup, std::uint8_t* data, std::uint32_t length,
                                 std::uint32_t* transferred) override {
    if (transferred) *transferred = 0;
    if (length > 0xFFFF) return TransferStatus::TooLarge;  // wLength has 16 bits
    const bool handled = m_chip->HandleTransfer(setup, data, length, transferred);
    // Gone is asked after the transfer, so a chip pulled while it ran counts as vanished and not
    // as a stall.
    return StatusOfChip(handled, m_chip->Gone());
  }
  bool GetDeviceDescriptor(USB_DEVICE_DESCRIPTOR& out) override {
    if (m_chip->Gone()) return false;
    out = m_chip->Descriptor();
    return true;
  }

 private:
  std::shared_ptr<EmulatedChip> m_chip;
};

}  // namespace

std::string EmulatedBackend::AddBoard(const BoardDescription& spec) {
  Board board;
  board.chip = std::make_shared<EmulatedChip>(spec);
  {
    std::lock_guard lock(m_mutex);
    // Port 0 asks for the next number. The counter moves past explicit ports too: from 1, a board
    // on port 5 sets it to 6, and a later one on port 2 sets it to 7.
    board.port = spec.port ? spec.port : m_nextPort;
    m_nextPort = std::max(m_nextPort, board.port) + 1;
    board.hub = spec.hub;
    const std::string instance = InstanceOf(board.hub, board.port);
    board.path = MakeInterfacePath(spec.vid, spec.pid, spec.serial.empty() ? instance : ToLower(spec.serial));
    // A serial number a present board already uses names no new instance.
    if (std::any_of(m_boards.begin(), m_boards.end(), [&](const Board& b) { return b.path == board.path; }))
      board.path = MakeInterfacePath(spec.vid, spec.pid, instance);
    m_boards.push_back(board);
  }
  // Raise locks the same non-recursive mutex, so it must be called after the block above has
  // ended.
  Raise(HotplugEvent::Arrival, board.path);
  return board.path;
}

EmulatedBackend::~EmulatedBackend() {
  {
    // The flag is set under the mutex so that the timeline cannot test it, miss the notification
    // and then sleep until its next step. The join must finish before the members go, as the
    // thread uses them.
    std::lock_guard lock(m_mutex);
    m_stopping = true;
  }
  m_timelineStop.notify_all();
  if (m_timeline.joinable()) m_timeline.join();
}

void EmulatedBackend::Plan(std::vector<BoardDescription> boards) {
  std::vector<std::string> paths(boards.size());
  bool timed = false;
  {
    std::lock_guard lock(m_mutex);
    for (auto& spec : boards) {
      // All ports are fixed before the first board is added, so a board that arrives late still
      // gets the number of its place in the list: three boards without ports on a new backend get
      // 1, 2 and 3.
      if (!spec.port) spec.port = m_nextPort;
      m_nextPort = std::max(m_nextPort, spec.port) + 1;
    }
  }
  for (std::size_t i = 0; i < boards.size(); ++i) {
    // The times are optionals, so an arrival at 0 ms is still a timed one. A path stays empty
    // until its board has been added.
    if (!boards[i].arriveMs) paths[i] = AddBoard(boards[i]);
    timed = timed || boards[i].arriveMs || boards[i].leaveMs;
  }
  if (timed && !m_timeline.joinable())
    m_timeline = std::thread([this, boards = std::move(boards), paths = std::move(paths)]() mutable {
      RunTimeline(std::move(boards), std::move(paths));
    });
}

void EmulatedBackend::RunTimeline(std::vector<BoardDescription> boards, std::vector<std::string> paths) {
  // Each step is due relative to this one instant, so a slow handler does not push the later steps
  // back further and further.
  const auto start = std::chrono::steady_clock::now();
  struct Step {
    long at;
    bool arrive;
    std::size_t board;
  };
  std::vector<Step> steps;
  for (std::size_t i = 0; i < boards.size(); ++i) {
    if (boards[i].arriveMs) steps.push_back({*boards[i].arriveMs, true, i});
    if (boards[i].leaveMs) steps.push_back({*boards[i].leaveMs, false, i});
  }
  // Stability matters for equal times: a board that arrives and leaves at 100 ms has its arrival
  // pushed first and keeps that order.
  std::stable_sort(steps.begin(), steps.end(), [](const Step& a, const Step& b) { return a.at < b.at; });
  for (const auto& step : steps) {
    {
      std::unique_lock lock(m_mutex);
      const auto due = start + std::chrono::milliseconds(step.at);
      // True means the backend is stopping; reaching the due time gives false and the step runs.
      // The lock ends with this block because the calls below take it again.
      if (m_timelineStop.wait_until(lock, due, [&] { return m_stopping; })) return;
    }
    // The path is stored for the board's later removal. A leave at 50 ms before an arrival at 100
    // ms finds an empty path and is skipped.
    if (step.arrive)
      paths[step.board] = AddBoard(boards[step.board]);
    else if (!paths[step.board].empty())
      RemoveBoard(paths[step.board]);
  }
}

bool EmulatedBackend::RemoveBoard(const std::string& path) {
  {
    std::lock_guard lock(m_mutex);
    auto it = std::find_if(m_boards.begin(), m_boards.end(), [&](const Board& b) { return b.path == path; });
    if (it == m_boards.end()) return false;
    // Unplugging comes before the erase because open files share the chip and must see it gone,
    // even though the list forgets it.
    it->chip->Unplug();
    m_boards.erase(it);
  }
  Raise(HotplugEvent::Removal, path);
  return true;
}

std::shared_ptr<EmulatedChip> EmulatedBackend::Chip(const std::string& path) const {
  std::lock_guard lock(m_mutex);
  for (const auto& b : m_boards)
    if (ToLower(b.path) == ToLower(path)) return b.chip;
  return nullptr;
}

std::shared_ptr<EmulatedChip> EmulatedBackend::Chip(std::size_t index) const {
  std::lock_guard lock(m_mutex);
  // The index is a position in the current list, so removing a board shifts those after it.
  return index < m_boards.size() ? m_boards[index].chip : nullptr;
}

std::vector<std::string> EmulatedBackend::BoardPaths() const {
  std::lock_guard lock(m_mutex);
  std::vector<std::string> paths;
  for (const auto& b : m_boards) paths.push_back(b.path);
  return paths;
}

std::vector<UsbInterface> EmulatedBackend::PresentInterfaces() {
  std::lock_guard lock(m_mutex);
  std::vector<UsbInterface> present;
  for (const auto& b : m_boards) present.push_back({b.path, LocationOf(b), b.chip->Spec().serial, b.chip->Descriptor()});
  return present;
}

void EmulatedBackend::DenyAccess(const std::string& path, bool denied) {
  // The flag is read when a board is opened, so a file that is already open keeps working.
  std::lock_guard lock(m_mutex);
  for (auto& b : m_boards)
    if (ToLower(b.path) == ToLower(path)) b.accessDenied = denied;
}

std::vector<UsbInterface> EmulatedBackend::InaccessibleInterfaces() {
  std::lock_guard lock(m_mutex);
  std::vector<UsbInterface> denied;
  for (const auto& b : m_boards)
    if (b.accessDenied) denied.push_back({b.path, LocationOf(b), b.chip->Spec().serial, b.chip->Descriptor()});
  return denied;
}

std::shared_ptr<IUsbDeviceFile> EmulatedBackend::OpenExclusive(const std::string& path) {
  std::lock_guard lock(m_mutex);
  for (auto& b : m_boards) {
    if (ToLower(b.path) != ToLower(path)) continue;
    // The weak pointer expires when the last owner drops the file, which makes the board free to
    // open again without any close call.
    if (!b.openFile.expired() || b.chip->Gone() || b.accessDenied) return nullptr;
    auto file = std::make_shared<EmulatedDeviceFile>(b.chip);
    b.openFile = file;
    return file;
  }
  return nullptr;
}

std::string EmulatedBackend::LocationInformation(const std::string& instanceKey) {
  std::lock_guard lock(m_mutex);
  for (const auto& b : m_boards) {
    const auto& spec = b.chip->Spec();
    char vidPid[32];
    std::snprintf(vidPid, sizeof vidPid, "VID_%04X&PID_%04X", spec.vid, spec.pid);
    // The comparison is exact, with the serial in upper case: vendor 0x2F61, product 0x0001 and
    // serial "ab1" end in "VID_2F61&PID_0001\AB1". Boards without a serial are not found this way.
    const std::string key = std::string("SYSTEM\\CurrentControlSet\\Enum\\USB\\") + vidPid + "\\" + ToUpper(spec.serial);
    if (!spec.serial.empty() && key == instanceKey) return LocationOf(b);
  }
  return {};
}

void EmulatedBackend::SetHotplugHandler(HotplugHandler handler) {
  std::lock_guard lock(m_mutex);
  m_handler = std::move(handler);
}

std::string EmulatedBackend::LocationOf(const Board& board) {
  // The chain must hold at least the bus. Hub {1, 4} with port 2 becomes bus 1 and ports {4, 2}.
  std::vector<int> ports(board.hub.begin() + 1, board.hub.end());
  ports.push_back(board.port);
  return PortLocation(board.hub.front(), ports);
}

void EmulatedBackend::Raise(HotplugEvent event, const std::string& path) {
  HotplugHandler handler;
  {
    std::lock_guard lock(m_mutex);
    // The handler is copied under the lock and called without it; a call made under the lock would
    // deadlock as soon as the handler queried the backend.
    handler = m_handler;
  }
  if (handler) handler(event, path);
}

}  // namespace qx
