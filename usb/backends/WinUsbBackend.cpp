#include "usb/backends/WinUsbBackend.h"

#include <set>

#include "usb/DeviceIds.h"
#include "usb/DevicePaths.h"
#include "usb/backends/NativeBackend.h"

namespace qx {

// WinUSB refuses control transfers with a data stage longer than this.
constexpr std::uint32_t kMaxControlTransfer = 4096;

// The system's codes for a failed WinUSB call as a transfer's status, as the
// system documents them. WinUSB reports a stalled request as
// ERROR_GEN_FAILURE, and so does a board pulled during the transfer:
// `present` (no removal notice within the grace, still listed) tells the two apart.
TransferStatus StatusOfWindowsError(SystemError error, bool present) {
  switch (error) {
    case 0: return TransferStatus::Done;
    case kErrorGenFailure: return present ? TransferStatus::Refused : TransferStatus::Vanished;
    case kErrorDeviceNotConnected:
    case kErrorNoSuchDevice:
    case kErrorDeviceRemoved:
    case kErrorBadCommand:  // WinUSB's answer on a handle whose board has been removed
      return TransferStatus::Vanished;
    case kErrorSemTimeout:
    case kErrorTimeout: return TransferStatus::TimedOut;
    case kErrorInvalidHandle: return TransferStatus::NotOpen;
    default: return TransferStatus::Failed;
  }
}

// The removal notices the system gave, by lower-case path, until the same
// interface arrives again: written on the system's thread, read by the open
// files after a failed transfer.
class RemovalNotices {
 public:
  explicit RemovalNotices(const WinUsbBackendOptions& options) : m_options(options) {
    if (!m_options.pause) m_options.pause = [](std::chrono::milliseconds step) { std::this_thread::sleep_for(step); };
  }
  void Note(const std::string& path, bool removed) {
    std::lock_guard lock(m_mutex);
    if (removed)
      m_removed.insert(path);
    else
      m_removed.erase(path);
  }
  bool Removed(const std::string& path) const {
    std::lock_guard lock(m_mutex);
    return m_removed.contains(path);
  }
  // Whether the board at `path` was pulled, as far as the system tells within
  // the grace: its removal notice came, or it left the list.
  bool Vanished(const std::string& path, const std::function<bool()>& listed) const {
    for (auto waited = std::chrono::milliseconds(0);; waited += m_options.removalStep) {
      if (Removed(path) || !listed()) return true;
      if (waited >= m_options.removalGrace) return false;
      m_options.pause(m_options.removalStep);
    }
  }

 private:
  WinUsbBackendOptions m_options;
  mutable std::mutex m_mutex;
  std::set<std::string> m_removed;
};

// One opened interface: its file and WinUSB handles, released once, either
// when the connection drops it or when the board is pulled.
class WinUsbDeviceFile : public IUsbDeviceFile {
 public:
  WinUsbDeviceFile(std::shared_ptr<IWinUsbSystem> system, std::shared_ptr<const RemovalNotices> removals,
                   std::string path, SystemHandle file, SystemHandle winUsb, SystemError initError)
      : m_system(std::move(system)),
        m_removals(std::move(removals)),
        m_path(std::move(path)),
        m_file(file),
        m_winUsb(winUsb),
        m_lastError(winUsb ? 0 : initError) {}
  ~WinUsbDeviceFile() override { Release(); }
  WinUsbDeviceFile(const WinUsbDeviceFile&) = delete;
  WinUsbDeviceFile& operator=(const WinUsbDeviceFile&) = delete;

  // WinUSB was set up (or failed) when the file was opened.
  bool Initialize() override {
    std::lock_guard lock(m_mutex);
    return m_winUsb != nullptr;
  }

  // Without an OVERLAPPED record WinUSB completes the transfer before it
  // returns, within the default pipe's 5 second timeout.
  TransferStatus ControlTransfer(const WINUSB_SETUP_PACKET& setup, std::uint8_t* data, std::uint32_t length,
                                 std::uint32_t* transferred) override {
    if (transferred) *transferred = 0;
    std::lock_guard lock(m_mutex);
    if (!Usable()) return StatusOfWindowsError(m_lastError, true);
    if (length > kMaxControlTransfer) {
      m_lastError = kErrorInvalidParameter;
      return TransferStatus::TooLarge;
    }
    std::uint32_t moved = 0;
    SystemError error = 0;
    if (!m_system->WinUsbControlTransfer(m_winUsb, setup, data, length, moved, error)) {
      m_lastError = error;
      return StatusOfWindowsError(
          error, error != kErrorGenFailure || !m_removals->Vanished(m_path, [this] { return StillListed(); }));
    }
    if (transferred) *transferred = moved;
    return TransferStatus::Done;
  }

  bool GetDeviceDescriptor(USB_DEVICE_DESCRIPTOR& out) override {
    std::lock_guard lock(m_mutex);
    if (!Usable()) return false;
    std::uint8_t bytes[18];
    std::uint32_t got = 0;
    SystemError error = 0;
    if (!m_system->WinUsbDeviceDescriptor(m_winUsb, bytes, sizeof bytes, got, error)) {
      m_lastError = error;
      return false;
    }
    const auto descriptor = DescriptorFromBytes({bytes, got});
    if (!descriptor) return false;
    out = *descriptor;
    return true;
  }

  int LastError() const override {
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_lastError);
  }

  // Waits for a transfer that is running: a pulled board's ends at once.
  void Release() {
    std::lock_guard lock(m_mutex);
    if (m_winUsb) m_system->WinUsbFree(m_winUsb);
    if (m_file) m_system->CloseDeviceFile(m_file);
    if (m_file) m_lastError = kErrorDeviceNotConnected;
    m_winUsb = m_file = nullptr;
  }

 private:
  bool Usable() {
    if (m_winUsb) return true;
    m_lastError = m_file ? kErrorInvalidHandle : kErrorDeviceNotConnected;
    return false;
  }

  // Whether SetupAPI still lists this interface as present. Asked only after
  // a failure, of the system and not of the board, so the bus sees nothing more.
  bool StillListed() const {
    for (const auto& listed : m_system->ListPresentInterfaces())
      if (ToLower(listed.path) == m_path) return true;
    return false;
  }

  std::shared_ptr<IWinUsbSystem> m_system;
  std::shared_ptr<const RemovalNotices> m_removals;
  std::string m_path;  // lower case
  mutable std::mutex m_mutex;
  SystemHandle m_file;
  SystemHandle m_winUsb;
  SystemError m_lastError;
};

std::shared_ptr<IUsbBackend> CreateNativeBackend(std::string&) { return WinUsbBackend::Create(); }

WinUsbBackend::WinUsbBackend(std::shared_ptr<IWinUsbSystem> system, WinUsbBackendOptions options)
    : m_system(std::move(system)), m_options(options), m_removals(std::make_shared<RemovalNotices>(options)) {}

std::shared_ptr<WinUsbBackend> WinUsbBackend::Create(std::shared_ptr<IWinUsbSystem> system,
                                                     WinUsbBackendOptions options) {
  std::shared_ptr<WinUsbBackend> backend(new WinUsbBackend(std::move(system), options));
  WinUsbBackend* self = backend.get();
  backend->m_eventThread = std::thread([self] { self->RunEvents(); });
  backend->m_system->RegisterInterfaceNotifications(
      [self](InterfaceChange change, const std::string& path) { self->OnSystemEvent(change, path); });
  return backend;
}

WinUsbBackend::~WinUsbBackend() {
  m_system->UnregisterInterfaceNotifications();
  {
    std::lock_guard lock(m_mutex);
    m_stopping = true;
  }
  m_eventsChanged.notify_all();
  m_eventThread.join();
}

// On the system's thread: nothing here may wait for more than the queue's lock.
void WinUsbBackend::OnSystemEvent(InterfaceChange change, const std::string& systemPath) {
  const std::string path = ToLower(systemPath);
  if (!IsSupportedVendorPath(path)) return;
  const bool arrival = change == InterfaceChange::Arrival;
  m_removals->Note(path, !arrival);
  {
    std::lock_guard lock(m_mutex);
    if (arrival)
      m_arrivedAt[path] = std::chrono::steady_clock::now();
    else
      m_arrivedAt.erase(path);
    m_events.push_back({arrival ? HotplugEvent::Arrival : HotplugEvent::Removal, path});
  }
  m_eventsChanged.notify_all();
}

void WinUsbBackend::RunEvents() {
  std::unique_lock lock(m_mutex);
  for (;;) {
    m_eventsChanged.wait(lock, [&] { return m_stopping || !m_events.empty(); });
    if (m_stopping) return;
    const Event event = std::move(m_events.front());
    m_events.pop_front();
    m_handling = true;
    lock.unlock();
    Handle(event);
    lock.lock();
    m_handling = false;
    m_eventsChanged.notify_all();
  }
}

void WinUsbBackend::WaitForEvents() {
  std::unique_lock lock(m_mutex);
  m_eventsChanged.wait(lock, [&] { return m_stopping || (m_events.empty() && !m_handling); });
}

void WinUsbBackend::Handle(const Event& event) {
  if (event.kind == HotplugEvent::Removal) CloseFilesOf(event.path);
  std::lock_guard dispatching(m_dispatchMutex);
  HotplugHandler handler;
  {
    std::lock_guard lock(m_mutex);
    handler = m_handler;
  }
  if (handler) handler(event.kind, event.path);
}

void WinUsbBackend::CloseFilesOf(const std::string& path) {
  std::vector<std::weak_ptr<WinUsbDeviceFile>> files;
  {
    std::lock_guard lock(m_mutex);
    if (auto it = m_openFiles.find(path); it != m_openFiles.end()) {
      files = std::move(it->second);
      m_openFiles.erase(it);
    }
  }
  for (const auto& weak : files)
    if (const auto file = weak.lock()) file->Release();
}

bool WinUsbBackend::MayStillBind(const std::string& path) {
  std::lock_guard lock(m_mutex);
  const auto arrived = m_arrivedAt.find(path);
  return arrived != m_arrivedAt.end() &&
         std::chrono::steady_clock::now() + m_options.retryInterval < arrived->second + m_options.driverBindWait;
}

std::vector<UsbInterface> WinUsbBackend::PresentInterfaces() {
  std::vector<UsbInterface> present;
  for (auto& listed : m_system->ListPresentInterfaces()) {
    // Any letter case here: the shared rules decide which spelling counts.
    if (!IsSupportedVendorPath(ToLower(listed.path))) continue;
    UsbInterface info;
    info.path = std::move(listed.path);
    info.locationInformation = std::move(listed.locationInformation);
    info.serial = SerialFromInstanceId(listed.instanceId);
    if (const auto ids = DescriptorFromHardwareIds(listed.hardwareIds)) info.descriptor = *ids;
    present.push_back(std::move(info));
  }
  return present;
}

// Without sharing, as WinUSB wants its file: a board another program holds
// fails here at once instead of being shared (after its arrival, only once
// the driver's time to bind is over).
std::shared_ptr<IUsbDeviceFile> WinUsbBackend::OpenExclusive(const std::string& path) {
  const std::string key = ToLower(path);
  for (;;) {
    SystemError error = 0;
    const SystemHandle file = m_system->CreateDeviceFile(path, error);
    const SystemHandle winUsb = file ? m_system->WinUsbInitialize(file, error) : nullptr;
    const bool retry = !winUsb && MayStillBind(key);
    if (file && !retry) {
      // A failed WinUSB set-up is still handed over, for its error code.
      auto opened = std::make_shared<WinUsbDeviceFile>(m_system, m_removals, key, file, winUsb, error);
      std::lock_guard lock(m_mutex);
      auto& files = m_openFiles[key];
      std::erase_if(files, [](const std::weak_ptr<WinUsbDeviceFile>& f) { return f.expired(); });
      files.push_back(opened);
      return opened;
    }
    if (file) m_system->CloseDeviceFile(file);
    if (!retry) return nullptr;
    std::this_thread::sleep_for(m_options.retryInterval);
  }
}

std::string WinUsbBackend::LocationInformation(const std::string& instanceKey) {
  return m_system->ReadMachineText(instanceKey, "LocationInformation").value_or(std::string());
}

// Waits for a handler that is running: once this returns the old one is never called again.
void WinUsbBackend::SetHotplugHandler(HotplugHandler handler) {
  std::lock_guard dispatching(m_dispatchMutex);
  std::lock_guard lock(m_mutex);
  m_handler = std::move(handler);
}

}  // namespace qx
