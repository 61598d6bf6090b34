/*
 * Plays the Windows side of WinUSB in memory: the interface list, device files, WinUSB handles and
 * arrival or removal notifications, with emulated chips behind them. Plug and Pull change the
 * instances and queue announcements, which one thread running Deliver passes to the registered
 * callback. A file from CreateDeviceFile is turned into a WinUSB handle, through which transfers
 * reach the chip. Both kinds of handle count for their instance, and these counts decide when a
 * board plugged back in becomes present. m_mutex guards the tables, while m_callbackMutex is held
 * for as long as a callback runs.
 */
#include "FakeWinUsbSystem.h"

#include <cstdio>
#include <stdexcept>

#include "usb/DevicePaths.h"

namespace qx::test {
namespace {

// True only on the delivery thread while it is inside the callback. This is how calls made from a
// callback are recognised.
thread_local bool t_inNotification = false;

// A handle is just a counter value in pointer form; it is looked up in a table and never
// dereferenced.
SystemHandle AsHandle(std::uintptr_t value) { return reinterpret_cast<SystemHandle>(value); }
std::uintptr_t AsValue(SystemHandle handle) { return reinterpret_cast<std::uintptr_t>(handle); }

std::string VidPid(const BoardDescription& spec) {
  char text[32];
  std::snprintf(text, sizeof text, "VID_%04X&PID_%04X", spec.vid, spec.pid);
  return text;
}

// Port 3 gives "Port_#0003.Hub_#0001".
std::string Location(int port) {
  char text[32];
  std::snprintf(text, sizeof text, "Port_#%04d.Hub_#0001", port);
  return text;
}

// Without an instance of its own a board is named after its port, so the same model plugged back
// into the same port gets the same path, and into another port a different one.
std::string InstanceSegment(const FakeBoard& board) {
  return board.instance.empty() ? "5&2a3b4c5d&0&" + std::to_string(board.port) : board.instance;
}

// Writes 18 bytes, words low byte first; the caller has to make sure that out has room for them.
void DescriptorBytes(const USB_DEVICE_DESCRIPTOR& d, std::uint8_t* out) {
  const std::uint8_t bytes[18] = {18, 1, static_cast<std::uint8_t>(d.bcdUSB), static_cast<std::uint8_t>(d.bcdUSB >> 8),
                                  d.bDeviceClass, d.bDeviceSubClass, d.bDeviceProtocol, d.bMaxPacketSize0,
                                  static_cast<std::uint8_t>(d.idVendor), static_cast<std::uint8_t>(d.idVendor >> 8),
                                  static_cast<std::uint8_t>(d.idProduct), static_cast<std::uint8_t>(d.idProduct >> 8),
                                  static_cast<std::uint8_t>(d.bcdDevice), static_cast<std::uint8_t>(d.bcdDevice >> 8),
                                  d.iManufacturer, d.iProduct, d.iSerialNumber, d.bNumConfigurations};
  std::copy(bytes, bytes + 18, out);
}

}  // namespace

// The thread starts at once and Deliver uses the mutex, the condition and the queue, so these must
// be initialised before m_pool.
FakeWinUsbSystem::FakeWinUsbSystem() : m_pool([this] { Deliver(); }) {}

FakeWinUsbSystem::~FakeWinUsbSystem() {
  {
    std::lock_guard lock(m_mutex);
    // The flag is set under the mutex so that the delivery thread cannot miss it between its check
    // and its wait. Announcements still queued are dropped.
    m_stopping = true;
  }
  m_announced.notify_all();
  m_pool.join();
}

void FakeWinUsbSystem::NoteCall() {
  if (t_inNotification) ++m_callsFromNotificationThread;
}

std::string FakeWinUsbSystem::Plug(const FakeBoard& board) {
  auto spec = ParseBoardDescription(board.description).spec;
  // A bad description is refused before an instance exists, so a failed Plug leaves no trace.
  if (!spec) throw std::invalid_argument(board.description);
  std::lock_guard lock(m_mutex);
  Instance instance;
  instance.board = board;
  instance.chip = std::make_shared<EmulatedChip>(*spec);
  instance.path = MakeInterfacePath(spec->vid, spec->pid, ToLower(InstanceSegment(board)));
  // Each plug makes a new instance, even for a known path. The pulled one stays in the table with
  // its own handle counts.
  const int id = m_nextInstance++;
  auto& added = m_instances.emplace(id, std::move(instance)).first->second;
  bool earlierStillOpen = false;
  for (const auto& [otherId, other] : m_instances)
    earlierStillOpen = earlierStillOpen || (otherId != id && other.path == added.path && other.handles > 0);
  // While an earlier instance of this path has open handles the new board stays unannounced;
  // ClosedLocked presents it later.
  if (!earlierStillOpen) PresentLocked(added);
  return added.path;
}

void FakeWinUsbSystem::PresentLocked(Instance& instance) {
  instance.present = true;
  AnnounceLocked(InterfaceChange::Arrival, instance);
}

void FakeWinUsbSystem::Pull(const std::string& path) {
  std::lock_guard lock(m_mutex);
  // A path that is not present is ignored, so pulling a board twice is harmless.
  if (Instance* instance = FindPresentLocked(path)) PullLocked(*instance);
}

// Expects m_mutex to be held. The instance leaves the openable boards at once, but removalPending
// keeps it listed until the removal has been delivered.
void FakeWinUsbSystem::PullLocked(Instance& instance) {
  instance.present = false;
  instance.pulled = true;
  instance.removalPending = true;
  instance.chip->Unplug();
  AnnounceLocked(InterfaceChange::Removal, instance);
  // If the pulled board had no open handles, another one waiting for the same path can be
  // presented right now.
  ClosedLocked(0);
}

// The notification spells the whole path in upper case.
void FakeWinUsbSystem::AnnounceLocked(InterfaceChange change, const Instance& instance) {
  m_announcements.push_back({change, ToUpper(instance.path)});
  m_announced.notify_all();
}

// A pulled board is removed for good once its last handle is closed; the same
// board plugged back meanwhile is announced only then.
void FakeWinUsbSystem::ClosedLocked(int) {
  for (auto& [id, instance] : m_instances) {
    // Neither present nor pulled means plugged in but still waiting for its path.
    if (instance.present || instance.pulled) continue;
    bool blocked = false;
    for (const auto& [otherId, other] : m_instances)
      blocked = blocked || (other.path == instance.path && other.pulled && other.handles > 0);
    if (!blocked) PresentLocked(instance);
  }
}

// Expects m_mutex to be held, and the result is to be used under that same lock. Null when no
// present board has the path.
FakeWinUsbSystem::Instance* FakeWinUsbSystem::FindPresentLocked(const std::string& path) {
  // The system's object names ignore letter case.
  const std::string wanted = ToLower(path);
  for (auto& [id, instance] : m_instances)
    if (instance.present && instance.path == wanted) return &instance;
  return nullptr;
}

void FakeWinUsbSystem::Deliver() {
  std::unique_lock lock(m_mutex);
  for (;;) {
    // A hold stops delivery but not the shutdown, which would otherwise wait for ever in join.
    m_announced.wait(lock, [&] { return m_stopping || (!m_held && !m_announcements.empty()); });
    if (m_stopping) return;
    const Announcement next = m_announcements.front();
    m_announcements.pop_front();
    m_delivering = true;
    // The callback may call back into this class, and those methods take m_mutex, so it cannot be
    // held here.
    lock.unlock();
    {
      // Held during the callback, so that unregistering from another thread waits until the call
      // has ended.
      std::lock_guard calling(m_callbackMutex);
      t_inNotification = true;
      if (m_callback) m_callback(next.change, next.path);
      t_inNotification = false;
    }
    lock.lock();
    // Only a removal the system has processed takes the interface off its list.
    if (next.change == InterfaceChange::Removal)
      for (auto& [id, instance] : m_instances)
        if (instance.pulled && instance.path == ToLower(next.path)) instance.removalPending = false;
    // Cleared only after the interface list is up to date, so a test returning from
    // WaitForAnnouncements sees the final list.
    m_delivering = false;
    m_announced.notify_all();
  }
}

void FakeWinUsbSystem::HoldAnnouncements(bool held) {
  {
    std::lock_guard lock(m_mutex);
    m_held = held;
  }
  m_announced.notify_all();
}

// Does not return while announcements are held back with one queued, nor inside a callback, where
// m_delivering is still true.
void FakeWinUsbSystem::WaitForAnnouncements() {
  std::unique_lock lock(m_mutex);
  m_announced.wait(lock, [&] { return m_announcements.empty() && !m_delivering; });
}

// Also finds boards that were pulled, so a test can inspect the chip afterwards; null when the
// path was never plugged.
std::shared_ptr<EmulatedChip> FakeWinUsbSystem::Chip(const std::string& path) const {
  std::lock_guard lock(m_mutex);
  std::shared_ptr<EmulatedChip> chip;
  for (const auto& [id, instance] : m_instances)
    if (instance.path == ToLower(path)) chip = instance.chip;  // the latest plug
  return chip;
}

// Sums device files and WinUSB handles over all plugs of the path, so an open board normally
// counts two.
int FakeWinUsbSystem::OpenHandles(const std::string& path) const {
  std::lock_guard lock(m_mutex);
  int handles = 0;
  for (const auto& [id, instance] : m_instances)
    if (instance.path == ToLower(path)) handles += instance.handles;
  return handles;
}

int FakeWinUsbSystem::CallsFromNotificationThread() const { return m_callsFromNotificationThread; }

int FakeWinUsbSystem::BadHandleCalls() const {
  std::lock_guard lock(m_mutex);
  return m_badHandleCalls;
}

// Counts attempts on a present board, including those that failed as unbound or with a sharing
// violation.
int FakeWinUsbSystem::CreateFileCalls(const std::string& path) const {
  std::lock_guard lock(m_mutex);
  int calls = 0;
  for (const auto& [id, instance] : m_instances)
    if (instance.path == ToLower(path)) calls += instance.openings;
  return calls;
}

std::vector<ListedInterface> FakeWinUsbSystem::ListPresentInterfaces() {
  NoteCall();
  std::lock_guard lock(m_mutex);
  std::vector<ListedInterface> listed;
  for (const auto& [id, instance] : m_instances) {
    // A pulled board is still listed until its removal has been delivered, so a listing may name a
    // board that can no longer be opened.
    if (!instance.present && !instance.removalPending) continue;
    const auto& spec = instance.chip->Spec();
    char revision[16];
    std::snprintf(revision, sizeof revision, "&REV_%04X", spec.bcd);
    const std::string ids = "USB\\" + VidPid(spec);
    // The hardware ids go from specific to general: the one with the revision, such as &REV_0317
    // for bcd 0x0317, comes before the plain one.
    listed.push_back({instance.path, Location(instance.board.port),
                      ids + "\\" + ToUpper(InstanceSegment(instance.board)), {ids + revision, ids}});
  }
  return listed;
}

SystemHandle FakeWinUsbSystem::CreateDeviceFile(const std::string& path, SystemError& error) {
  NoteCall();
  std::lock_guard lock(m_mutex);
  Instance* instance = FindPresentLocked(path);
  if (!instance) {
    error = kErrorFileNotFound;
    return nullptr;
  }
  // The tables refer to instances by id, so the id is found again from the address of the entry.
  const int id = [&] {
    for (const auto& [key, value] : m_instances)
      if (&value == instance) return key;
    return 0;
  }();
  // Counted before the checks that follow. With unboundOpenings at 2, openings 1 and 2 fail and
  // the third gets through.
  ++instance->openings;
  // With unboundAtInitialize set, the file opens normally and WinUsbInitialize reports the failure
  // instead.
  if (!instance->board.unboundAtInitialize && instance->openings <= instance->board.unboundOpenings) {
    error = kErrorFileNotFound;
    return nullptr;
  }
  // A board has at most one open file; a second opening fails until the first is closed.
  for (const auto& [handle, owner] : m_files)
    if (owner == id) {
      error = kErrorSharingViolation;
      return nullptr;
    }
  const auto handle = m_nextHandle++;
  m_files[handle] = id;
  ++instance->handles;
  return AsHandle(handle);
}

void FakeWinUsbSystem::CloseDeviceFile(SystemHandle file) {
  NoteCall();
  std::lock_guard lock(m_mutex);
  const auto it = m_files.find(AsValue(file));
  if (it == m_files.end()) {
    // An unknown or already closed handle changes nothing but this count, which lets a test detect
    // a double close.
    ++m_badHandleCalls;
    return;
  }
  --m_instances[it->second].handles;
  m_files.erase(it);
  // This may have been the last handle of a pulled board, which frees the path for one waiting to
  // be presented.
  ClosedLocked(0);
}

SystemHandle FakeWinUsbSystem::WinUsbInitialize(SystemHandle file, SystemError& error) {
  NoteCall();
  std::lock_guard lock(m_mutex);
  const auto it = m_files.find(AsValue(file));
  if (it == m_files.end()) {
    ++m_badHandleCalls;
    error = kErrorInvalidHandle;
    return nullptr;
  }
  Instance& instance = m_instances[it->second];
  if (instance.pulled) {
    error = kErrorDeviceNotConnected;
    return nullptr;
  }
  // Only CreateDeviceFile raises the openings count, so repeating this call on the same file keeps
  // failing; the caller has to close the file and open it again.
  if (instance.board.unboundAtInitialize && instance.openings <= instance.board.unboundOpenings) {
    error = kErrorBadCommand;
    return nullptr;
  }
  // Files and WinUSB handles share one counter, so a handle of one kind passed as the other is not
  // found and counts as a bad call.
  const auto handle = m_nextHandle++;
  m_winUsbs[handle] = it->second;
  ++instance.handles;
  return AsHandle(handle);
}

void FakeWinUsbSystem::WinUsbFree(SystemHandle winUsb) {
  NoteCall();
  std::lock_guard lock(m_mutex);
  const auto it = m_winUsbs.find(AsValue(winUsb));
  if (it == m_winUsbs.end()) {
    ++m_badHandleCalls;
    return;
  }
  // The file keeps its own count, so the path stays taken until CloseDeviceFile has been called as
  // well.
  --m_instances[it->second].handles;
  m_winUsbs.erase(it);
  ClosedLocked(0);
}

bool FakeWinUsbSystem::WinUsbControlTransfer(SystemHandle winUsb, const WINUSB_SETUP_PACKET& setup,
                                             std::uint8_t* data, std::uint32_t length, std::uint32_t& moved,
                                             SystemError& error) {
  NoteCall();
  moved = 0;
  std::shared_ptr<EmulatedChip> chip;
  {
    std::lock_guard lock(m_mutex);
    const auto it = m_winUsbs.find(AsValue(winUsb));
    if (it == m_winUsbs.end()) {
      ++m_badHandleCalls;
      error = kErrorInvalidHandle;
      return false;
    }
    Instance& instance = m_instances[it->second];
    if (length > 4096) {
      error = kErrorInvalidParameter;
      return false;
    }
    if (instance.pulled) {
      error = kErrorDeviceNotConnected;
      return false;
    }
    // Only transfers that passed the checks above are counted. The one whose number equals
    // pulledDuringTransfer pulls the board and never reaches the chip.
    if (++instance.transfers == instance.board.pulledDuringTransfer) {
      PullLocked(instance);
      error = kErrorGenFailure;
      return false;
    }
    // The transfer itself runs without m_mutex, so a board can be pulled meanwhile; the shared
    // pointer keeps its chip alive.
    chip = instance.chip;
  }
  WINUSB_SETUP_PACKET packet = setup;
  // The length argument replaces the one in the setup packet, so the chip is never told of more
  // bytes than the caller passed.
  packet.Length = static_cast<std::uint16_t>(length);
  if (chip->HandleTransfer(packet, data, length, &moved)) return true;
  // A chip that went away during the transfer is told apart from one that merely refused the
  // request.
  error = chip->Gone() ? kErrorDeviceNotConnected : kErrorGenFailure;
  return false;
}

bool FakeWinUsbSystem::WinUsbDeviceDescriptor(SystemHandle winUsb, std::uint8_t* bytes, std::uint32_t size,
                                              std::uint32_t& got, SystemError& error) {
  NoteCall();
  got = 0;
  std::lock_guard lock(m_mutex);
  const auto it = m_winUsbs.find(AsValue(winUsb));
  if (it == m_winUsbs.end()) {
    ++m_badHandleCalls;
    error = kErrorInvalidHandle;
    return false;
  }
  const Instance& instance = m_instances[it->second];
  if (instance.pulled) {
    error = kErrorDeviceNotConnected;
    return false;
  }
  // DescriptorBytes writes 18 bytes without a check of its own.
  if (size < 18) {
    error = kErrorInvalidParameter;
    return false;
  }
  DescriptorBytes(instance.chip->Descriptor(), bytes);
  got = 18;
  return true;
}

// Replaces an earlier callback and waits for one that is running. It must not be called from
// inside a callback, where the delivery thread already holds m_callbackMutex.
bool FakeWinUsbSystem::RegisterInterfaceNotifications(InterfaceCallback callback) {
  NoteCall();
  std::lock_guard calling(m_callbackMutex);
  m_callback = std::move(callback);
  return true;
}

// Called from a callback, the system's own would wait for itself for ever.
void FakeWinUsbSystem::UnregisterInterfaceNotifications() {
  NoteCall();
  // The callback stays registered in this case. From other threads, the lock below ensures that
  // the old callback is no longer running once this returns.
  if (t_inNotification) return;
  std::lock_guard calling(m_callbackMutex);
  m_callback = nullptr;
}

// Device instance keys stay in the registry after the board has gone.
std::optional<std::string> FakeWinUsbSystem::ReadMachineText(const std::string& key, const std::string& value) {
  NoteCall();
  std::lock_guard lock(m_mutex);
  // Registry value names ignore letter case, and so does the comparison of keys below; other
  // values read as missing.
  if (ToUpper(value) != "LOCATIONINFORMATION") return {};
  for (const auto& [id, instance] : m_instances) {
    const std::string own = "SYSTEM\\CurrentControlSet\\Enum\\USB\\" + VidPid(instance.chip->Spec()) + "\\" +
                            InstanceSegment(instance.board);
    if (ToUpper(own) == ToUpper(key)) return Location(instance.board.port);
  }
  return {};
}

}  // namespace qx::test
