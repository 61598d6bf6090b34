/*
 * Lists, opens and watches real devices of the supported vendors through libusb. Create starts
 * libusb, registers for hot-plug events, records the boards already present and only then starts
 * the event thread. libusb's callback merely queues events; the event thread delivers them to the
 * handler with m_mutex released. Describe gives a device its path once and remembers it together
 * with a device reference, so listings, openings and removals agree on the name. Listing hands out
 * further references, which each caller gives back.
 */
#include "usb/backends/LibusbBackend.h"

#include <libusb.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "usb/DevicePaths.h"
#include "usb/backends/LibusbControlTransfer.h"
#include "usb/backends/NativeBackend.h"

namespace qx {

// Owned jointly by the backend and its open files, so libusb is shut down when the last of them
// goes.
struct LibusbBackend::Context {
  libusb_context* ctx = nullptr;
  ~Context() {
    // A null context would mean libusb's default one, which this object did not start.
    if (ctx) libusb_exit(ctx);
  }
};

namespace {

constexpr int kInterface = 0;

// libusb's codes as a transfer's status, as its documentation gives them: a
// stall is LIBUSB_ERROR_PIPE, a pulled board LIBUSB_ERROR_NO_DEVICE.
TransferStatus StatusOfLibusbError(int code) {
  switch (code) {
    case LIBUSB_SUCCESS: return TransferStatus::Done;
    case LIBUSB_ERROR_PIPE: return TransferStatus::Refused;
    case LIBUSB_ERROR_NO_DEVICE: return TransferStatus::Vanished;
    case LIBUSB_ERROR_TIMEOUT: return TransferStatus::TimedOut;
    case LIBUSB_ERROR_NOT_FOUND: return TransferStatus::NotOpen;  // the interface is not claimed
    // Positive values are byte counts and mean success. Negative codes not named above, such as
    // LIBUSB_ERROR_IO, become Failed.
    default: return code > 0 ? TransferStatus::Done : TransferStatus::Failed;
  }
}

bool IsSupportedVendor(std::uint16_t vid) { return vid == 0x2F61 || vid == 0x2D01; }

// An opened device. Its claimed interface keeps every other opener, in this
// process or another, out while this object lives; a claim that failed is
// what Initialize reports, with libusb's error code.
class LibusbDeviceFile : public IUsbDeviceFile {
 public:
  LibusbDeviceFile(std::shared_ptr<LibusbBackend::Context> context, libusb_device_handle* handle, unsigned timeoutMs,
                   int claimResult)
      : m_context(std::move(context)),
        m_handle(handle),
        m_timeoutMs(timeoutMs),
        m_claimed(claimResult == LIBUSB_SUCCESS),
        m_lastError(claimResult) {}
  ~LibusbDeviceFile() override {
    // Only a claim that succeeded is given back, and before the handle closes. The context member
    // is destroyed after this body, so libusb is still running for both calls.
    if (m_claimed) libusb_release_interface(m_handle, kInterface);
    libusb_close(m_handle);
  }

  bool Initialize() override { return m_claimed; }

  TransferStatus ControlTransfer(const WINUSB_SETUP_PACKET& setup, std::uint8_t* data, std::uint32_t length,
                                 std::uint32_t* transferred) override {
    if (transferred) *transferred = 0;
    if (length > 0xFFFF) {  // wLength has 16 bits
      m_lastError = LIBUSB_ERROR_INVALID_PARAM;
      return TransferStatus::TooLarge;
    }
    // The check above makes the narrowing to 16 bits lossless.
    const int result = LibusbControlTransfer(m_context->ctx, m_handle, setup, data, static_cast<std::uint16_t>(length),
                                             m_timeoutMs);
    // Zero is a success without data; only negative results are errors.
    if (result < 0) {
      m_lastError = result;
      return StatusOfLibusbError(result);
    }
    if (transferred) *transferred = static_cast<std::uint32_t>(result);
    return TransferStatus::Done;
  }

  bool GetDeviceDescriptor(USB_DEVICE_DESCRIPTOR& out) override {
    libusb_device_descriptor d{};
    const int result = libusb_get_device_descriptor(libusb_get_device(m_handle), &d);
    if (result < 0) {
      m_lastError = result;
      return false;
    }
    // The values are assigned by position, so their order must match the fields of
    // USB_DEVICE_DESCRIPTOR.
    out = {d.bLength,         d.bDescriptorType, d.bcdUSB,       d.bDeviceClass,   d.bDeviceSubClass,
           d.bDeviceProtocol, d.bMaxPacketSize0, d.idVendor,     d.idProduct,      d.bcdDevice,
           d.iManufacturer,   d.iProduct,        d.iSerialNumber, d.bNumConfigurations};
    return true;
  }

  // Holds the latest failure: a later success does not reset it, so it means something only after
  // a call that failed. It starts as the result of the claim.
  int LastError() const override { return m_lastError; }

 private:
  std::shared_ptr<LibusbBackend::Context> m_context;  // libusb stays up while a device is open
  libusb_device_handle* m_handle;
  unsigned m_timeoutMs;
  bool m_claimed;
  int m_lastError;
};

// A serial number that can stand in a path: printable, no separators.
bool UsableSerial(const std::string& serial) {
  if (serial.empty() || serial.size() > 126) return false;
  // Reading the bytes as unsigned makes those of 0x80 and above large values, which the upper
  // bound refuses. A '#' inside a serial would also shift the segments that InstanceOf counts.
  for (unsigned char c : serial)
    if (c <= 0x20 || c >= 0x7F || c == '#' || c == ',' || c == '\\' || c == '/') return false;
  return true;
}

// The kernel keeps the serial number in sysfs, readable without opening the device.
std::string ReadSysfsSerial(const std::string& sysName) {
  // A missing or unreadable file leaves the string empty, and Describe then falls back to the port
  // chain.
  std::ifstream in("/sys/bus/usb/devices/" + sysName + "/serial");
  std::string serial;
  std::getline(in, serial);
  return serial;
}

// The instance segment of a path: between its second and third "#".
std::string InstanceOf(const std::string& path) {
  const auto a = path.find('#');
  // "a#b#c#d" gives "c", and so does "a#b#c", where the segment runs to the end. With fewer than
  // two separators the result is empty.
  const auto b = a == std::string::npos ? a : path.find('#', a + 1);
  if (b == std::string::npos) return {};
  const auto c = path.find('#', b + 1);
  return path.substr(b + 1, c == std::string::npos ? std::string::npos : c - b - 1);
}

}  // namespace

std::shared_ptr<IUsbBackend> CreateNativeBackend(std::string& error) { return LibusbBackend::Create(error); }

std::shared_ptr<LibusbBackend> LibusbBackend::Create(std::string& error) {
  // The constructor is private, so std::make_shared cannot reach it.
  std::shared_ptr<LibusbBackend> backend(new LibusbBackend());
  backend->m_context = std::make_shared<Context>();
  const int result = libusb_init(&backend->m_context->ctx);
  if (result < 0) {
    // Cleared so that the context's destructor does not shut down a library that never started.
    backend->m_context->ctx = nullptr;
    error = std::string("cannot start libusb: ") + libusb_strerror(result);
    return nullptr;
  }
  // Hot-plug support is optional: without it, or if the registration fails, listing and opening
  // still work but no events arrive.
  if (libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG)) {
    libusb_hotplug_callback_handle handle = 0;
    const int events = LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED | LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT;
    // The zero flags leave out boards already present, so they raise no arrival. The callback gets
    // a raw pointer, which is why the destructor must deregister it before the object goes.
    if (libusb_hotplug_register_callback(backend->m_context->ctx, static_cast<libusb_hotplug_event>(events),
                                         static_cast<libusb_hotplug_flag>(0), LIBUSB_HOTPLUG_MATCH_ANY,
                                         LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY,
                                         reinterpret_cast<libusb_hotplug_callback_fn>(&LibusbBackend::OnHotplug),
                                         backend.get(), &handle) == LIBUSB_SUCCESS) {
      backend->m_hotplugHandle = handle;
      backend->m_hotplugRegistered = true;
    }
  }
  backend->PresentInterfaces();  // learns the paths of the boards already present
  // Started last, so the thread finds the registration fields and the known paths already filled
  // in.
  backend->m_eventThread = std::thread(&LibusbBackend::RunEvents, backend.get());
  return backend;
}

LibusbBackend::~LibusbBackend() {
  // The order matters: the flag first, so the woken thread sees it, then the join, and only then
  // the references, because the thread may still use m_knownPaths. The context outlives this body.
  m_stop = true;
  if (m_hotplugRegistered) libusb_hotplug_deregister_callback(m_context->ctx, m_hotplugHandle);  // wakes the thread
  if (m_eventThread.joinable()) m_eventThread.join();
  for (auto& [device, info] : m_knownPaths) libusb_unref_device(device);
}

void LibusbBackend::RunEvents() {
  while (!m_stop) {
    // Waits at most 100000 microseconds, a tenth of a second. This bounds how late a stop is
    // noticed, and also how late events are delivered when a thread waiting for its own transfer
    // ran the callback and queued them.
    timeval tv{0, 100000};
    libusb_handle_events_timeout_completed(m_context->ctx, &tv, nullptr);
    Dispatch();
  }
}

// Called by libusb inside its event handling; the handler runs later, outside
// libusb's locks, so it may use libusb freely.
int LibusbBackend::OnHotplug(libusb_context*, libusb_device* device, int event, void* self) {
  auto& backend = *static_cast<LibusbBackend*>(self);
  libusb_device_descriptor d{};
  // Returning 0 keeps the callback registered; libusb removes one that returns 1.
  if (libusb_get_device_descriptor(device, &d) < 0 || !IsSupportedVendor(d.idVendor)) return 0;
  if (event == LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED) {
    // Describe locks m_mutex itself, so it has to finish before the lock below is taken.
    const std::string path = backend.Describe(device).path;
    std::lock_guard lock(backend.m_mutex);
    backend.m_pending.push_back({HotplugEvent::Arrival, path});
    return 0;
  }
  std::string path;
  {
    std::lock_guard lock(backend.m_mutex);
    // The pointer is a reliable key because the map holds a reference, which keeps libusb from
    // reusing the address for another device.
    auto known = backend.m_knownPaths.find(device);
    if (known != backend.m_knownPaths.end()) {
      path = known->second;
      libusb_unref_device(known->first);
      // Forgetting the entry also frees its path, so the same board gets its serial-based name
      // again when it returns.
      backend.m_knownPaths.erase(known);
    }
  }
  if (path.empty()) path = backend.Describe(device).path;
  std::lock_guard lock(backend.m_mutex);
  backend.m_pending.push_back({HotplugEvent::Removal, path});
  return 0;
}

void LibusbBackend::Dispatch() {
  // Held through the handler calls so that SetHotplugHandler can wait for them. It is recursive so
  // that a handler may replace itself from this thread without deadlock.
  std::lock_guard dispatching(m_dispatchMutex);
  std::deque<Pending> pending;
  HotplugHandler handler;
  {
    std::lock_guard lock(m_mutex);
    pending.swap(m_pending);
    handler = m_handler;
  }
  // The queue has already been emptied, so events that come while no handler is set are dropped
  // and not delivered later.
  if (!handler) return;
  for (const auto& p : pending) handler(p.event, p.path);
}

// Waits for a handler that is running: once this returns the old one is never called again.
void LibusbBackend::SetHotplugHandler(HotplugHandler handler) {
  // Both mutexes are taken in the same order as in Dispatch; the reverse order could deadlock with
  // it.
  std::lock_guard dispatching(m_dispatchMutex);
  std::lock_guard lock(m_mutex);
  m_handler = std::move(handler);
}

UsbInterface LibusbBackend::Describe(libusb_device* device) {
  UsbInterface info;
  libusb_device_descriptor d{};
  libusb_get_device_descriptor(device, &d);
  info.descriptor = {d.bLength,         d.bDescriptorType, d.bcdUSB,       d.bDeviceClass,   d.bDeviceSubClass,
                     d.bDeviceProtocol, d.bMaxPacketSize0, d.idVendor,     d.idProduct,      d.bcdDevice,
                     d.iManufacturer,   d.iProduct,        d.iSerialNumber, d.bNumConfigurations};
  const int bus = libusb_get_bus_number(device);
  std::uint8_t ports[8];
  // An error code is negative and counts as depth 0, which gives an empty chain and port 0.
  const int depth = std::max(0, libusb_get_port_numbers(device, ports, sizeof ports));
  const int port = depth > 0 ? ports[depth - 1] : 0;
  std::string sysName = std::to_string(bus) + "-";
  std::string hubChain;
  for (int i = 0; i < depth; ++i) {
    // The last port is the board's own and the ones before it are hubs. Bus 1 with ports {4, 2}
    // gives the sysfs name "1-4.2" and the hub chain "4".
    sysName += (i ? "." : "") + std::to_string(ports[i]);
    if (i < depth - 1) hubChain += (i ? "." : "") + std::to_string(ports[i]);
  }
  info.locationInformation = PortLocation(bus, std::vector<int>(ports, ports + depth));

  info.serial = ReadSysfsSerial(sysName);

  // Taken only after the sysfs read, so file access does not hold up the other users of the lock.
  std::lock_guard lock(m_mutex);
  auto known = m_knownPaths.find(device);
  if (known != m_knownPaths.end()) {
    // A known device keeps its first path, even if its serial can no longer be read.
    info.path = known->second;
  } else {
    // Bus 1 with ports {4, 2} gives "1&4&0&2"; a board directly on port 3 of bus 1 gives
    // "1&0&0&3".
    const std::string portChain =
        std::to_string(bus) + "&" + (hubChain.empty() ? "0" : hubChain) + "&0&" + std::to_string(port);
    info.path = MakeInterfacePath(d.idVendor, d.idProduct, UsableSerial(info.serial) ? ToLower(info.serial) : portChain);
    // A serial number a present board already uses names no new instance: the
    // board gets the port-chain form, as the platform does for a reused serial.
    const bool taken = std::any_of(m_knownPaths.begin(), m_knownPaths.end(),
                                   [&](const auto& entry) { return entry.second == info.path; });
    if (taken) info.path = MakeInterfacePath(d.idVendor, d.idProduct, portChain);
    // The map's own reference, given back when the device leaves or the backend is destroyed.
    m_knownPaths.emplace(libusb_ref_device(device), info.path);
  }
  return info;
}

std::vector<LibusbBackend::Present> LibusbBackend::ListSupported() {
  std::vector<Present> present;
  libusb_device** list = nullptr;
  // On failure the count is negative: the loop does not run, no list is freed and the result is
  // empty.
  const ssize_t count = libusb_get_device_list(m_context->ctx, &list);
  for (ssize_t i = 0; i < count; ++i) {
    libusb_device_descriptor d{};
    if (libusb_get_device_descriptor(list[i], &d) < 0 || !IsSupportedVendor(d.idVendor)) continue;
    // An extra reference is needed because freeing the list below drops the list's own one on each
    // device.
    present.push_back({libusb_ref_device(list[i]), Describe(list[i])});
  }
  if (count >= 0) libusb_free_device_list(list, 1);
  return present;
}

std::vector<UsbInterface> LibusbBackend::PresentInterfaces() {
  std::vector<UsbInterface> interfaces;
  for (auto& p : ListSupported()) {
    interfaces.push_back(std::move(p.info));
    libusb_unref_device(p.device);
  }
  return interfaces;
}

std::shared_ptr<IUsbDeviceFile> LibusbBackend::OpenExclusive(const std::string& path) {
  std::shared_ptr<IUsbDeviceFile> file;
  const std::string wanted = ToLower(path);
  for (auto& p : ListSupported()) {
    // The loop goes on after a match so that the remaining devices are unreferenced too; testing
    // `file` first prevents a second opening.
    if (!file && ToLower(p.info.path) == wanted) {
      libusb_device_handle* handle = nullptr;
      if (libusb_open(p.device, &handle) == LIBUSB_SUCCESS) {
        // Busy: another opener holds the board, the opening fails as an
        // unshared file would. Any other refusal is the initialisation's to report.
        const int claim = libusb_claim_interface(handle, kInterface);
        if (claim == LIBUSB_ERROR_BUSY)
          libusb_close(handle);
        else
          file = std::make_shared<LibusbDeviceFile>(m_context, handle, m_timeoutMs.load(), claim);
      }
    }
    libusb_unref_device(p.device);
  }
  return file;
}

std::vector<UsbInterface> LibusbBackend::InaccessibleInterfaces() {
  std::vector<UsbInterface> denied;
  for (auto& p : ListSupported()) {
    libusb_device_handle* handle = nullptr;
    // Each device is opened briefly without claiming its interface. Only a refusal for lack of
    // rights counts, so a board that fails otherwise, for example because it was just pulled, is
    // left out.
    const int result = libusb_open(p.device, &handle);
    if (result == LIBUSB_SUCCESS) libusb_close(handle);
    if (result == LIBUSB_ERROR_ACCESS) denied.push_back(std::move(p.info));
    libusb_unref_device(p.device);
  }
  return denied;
}

// The registry keeps a device instance under "...\USB\VID_xxxx&PID_xxxx\INSTANCE".
std::string LibusbBackend::LocationInformation(const std::string& instanceKey) {
  std::string location;
  for (auto& p : ListSupported()) {
    char vidPid[32];
    std::snprintf(vidPid, sizeof vidPid, "VID_%04X&PID_%04X", p.info.descriptor.idVendor,
                  p.info.descriptor.idProduct);
    // The instance comes from the path and not from the serial, so boards named by their port
    // chain are found too. The key is in upper case and must match exactly.
    const std::string key =
        std::string("SYSTEM\\CurrentControlSet\\Enum\\USB\\") + vidPid + "\\" + ToUpper(InstanceOf(p.info.path));
    if (location.empty() && key == instanceKey) location = p.info.locationInformation;
    libusb_unref_device(p.device);
  }
  return location;
}

}  // namespace qx
