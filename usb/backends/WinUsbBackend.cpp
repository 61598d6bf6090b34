#include "usb/backends/WinUsbBackend.h"

#include <windows.h>
// After windows.h, which they build on.
#include <cfgmgr32.h>
#include <setupapi.h>
#include <winusb.h>

#include <new>

#include "platform/WideText.h"
#include "usb/DeviceIds.h"
#include "usb/DevicePaths.h"
#include "usb/backends/NativeBackend.h"

namespace qx {
namespace {

// GUID_DEVINTERFACE_USB_DEVICE, the class every USB device exposes an interface of.
const ::GUID kUsbDeviceInterface{0xa5dcbf10, 0x6530, 0x11d2, {0x90, 0x1f, 0x00, 0xc0, 0x4f, 0xb9, 0x51, 0xed}};

class WinUsbDeviceFile : public IUsbDeviceFile {
 public:
  explicit WinUsbDeviceFile(HANDLE file) : m_file(file) {}
  ~WinUsbDeviceFile() override {
    if (m_winUsb) WinUsb_Free(m_winUsb);
    CloseHandle(m_file);
  }
  WinUsbDeviceFile(const WinUsbDeviceFile&) = delete;
  WinUsbDeviceFile& operator=(const WinUsbDeviceFile&) = delete;

  bool Initialize() override {
    if (WinUsb_Initialize(m_file, &m_winUsb)) return true;
    m_lastError = GetLastError();
    m_winUsb = nullptr;
    return false;
  }

  // Without an OVERLAPPED record WinUSB completes the transfer before it
  // returns, within the default pipe's 5 second timeout.
  bool ControlTransfer(const WINUSB_SETUP_PACKET& setup, std::uint8_t* data, std::uint32_t length,
                       std::uint32_t* transferred) override {
    if (transferred) *transferred = 0;
    if (!m_winUsb || length > 0xFFFF) {
      m_lastError = m_winUsb ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE;
      return false;
    }
    const ::WINUSB_SETUP_PACKET packet{setup.RequestType, setup.Request, setup.Value, setup.Index,
                                       static_cast<USHORT>(length)};
    ULONG moved = 0;
    if (!WinUsb_ControlTransfer(m_winUsb, packet, data, length, &moved, nullptr)) {
      m_lastError = GetLastError();
      return false;
    }
    if (transferred) *transferred = moved;
    return true;
  }

  bool GetDeviceDescriptor(USB_DEVICE_DESCRIPTOR& out) override {
    UCHAR bytes[18];
    ULONG got = 0;
    if (!m_winUsb || !WinUsb_GetDescriptor(m_winUsb, USB_DEVICE_DESCRIPTOR_TYPE, 0, 0, bytes, sizeof bytes, &got)) {
      m_lastError = m_winUsb ? GetLastError() : ERROR_INVALID_HANDLE;
      return false;
    }
    const auto descriptor = DescriptorFromBytes({bytes, got});
    if (!descriptor) {
      m_lastError = ERROR_INVALID_DATA;
      return false;
    }
    out = *descriptor;
    return true;
  }

  int LastError() const override { return static_cast<int>(m_lastError); }

 private:
  HANDLE m_file;
  WINUSB_INTERFACE_HANDLE m_winUsb = nullptr;
  DWORD m_lastError = 0;
};

// A text or multi-text property of a listed device; empty when it has none.
std::vector<std::string> DeviceProperty(HDEVINFO set, SP_DEVINFO_DATA& device, DWORD property) {
  DWORD required = 0;
  SetupDiGetDeviceRegistryPropertyW(set, &device, property, nullptr, nullptr, 0, &required);
  std::vector<wchar_t> buffer(required / sizeof(wchar_t) + 2, L'\0');  // room for the terminators
  if (!SetupDiGetDeviceRegistryPropertyW(set, &device, property, nullptr, reinterpret_cast<BYTE*>(buffer.data()),
                                         static_cast<DWORD>((buffer.size() - 2) * sizeof(wchar_t)), nullptr))
    return {};
  std::vector<std::string> texts;
  for (const wchar_t* text = buffer.data(); *text; text += wcslen(text) + 1) texts.push_back(Narrow(text));
  return texts;
}

std::string InstanceId(HDEVINFO set, SP_DEVINFO_DATA& device) {
  DWORD required = 0;
  SetupDiGetDeviceInstanceIdW(set, &device, nullptr, 0, &required);
  std::wstring id(required, L'\0');
  if (!SetupDiGetDeviceInstanceIdW(set, &device, id.data(), required, nullptr)) return {};
  return Narrow(id.c_str());
}

// The interface path of the `index`th interface of the set, with its device;
// empty when the interface cannot be read (or its buffer not allocated).
std::string InterfacePath(HDEVINFO set, DWORD index, SP_DEVINFO_DATA& device, bool& listEnded) {
  SP_DEVICE_INTERFACE_DATA data{};
  data.cbSize = sizeof data;
  if (!SetupDiEnumDeviceInterfaces(set, nullptr, &kUsbDeviceInterface, index, &data)) {
    listEnded = true;
    return {};
  }
  DWORD required = 0;
  SetupDiGetDeviceInterfaceDetailW(set, &data, nullptr, 0, &required, nullptr);
  if (required < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) return {};
  std::vector<DWORD> buffer;  // DWORD elements keep the record aligned
  try {
    buffer.resize((required + sizeof(DWORD) - 1) / sizeof(DWORD));
  } catch (const std::bad_alloc&) {
    return {};
  }
  auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(buffer.data());
  detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
  device.cbSize = sizeof device;
  if (!SetupDiGetDeviceInterfaceDetailW(set, &data, detail, required, nullptr, &device)) return {};
  return Narrow(detail->DevicePath);
}

}  // namespace

// The configuration manager's interface notifications, looked up at run time:
// systems before Windows 8 (and some Windows layers) lack them.
struct WinUsbBackend::Notifications {
  using Register = CONFIGRET(WINAPI*)(PCM_NOTIFY_FILTER, PVOID, PCM_NOTIFY_CALLBACK, PHCMNOTIFICATION);
  using Unregister = CONFIGRET(WINAPI*)(HCMNOTIFICATION);

  HMODULE library = nullptr;
  Unregister unregister = nullptr;
  HCMNOTIFICATION handle = nullptr;

  ~Notifications() {
    if (handle) unregister(handle);  // waits for a callback that is running
    if (library) FreeLibrary(library);
  }

  // Runs on a thread of the system's pool.
  static DWORD CALLBACK OnEvent(HCMNOTIFICATION, PVOID context, CM_NOTIFY_ACTION action, PCM_NOTIFY_EVENT_DATA event,
                                DWORD) {
    if (!event || event->FilterType != CM_NOTIFY_FILTER_TYPE_DEVICEINTERFACE) return ERROR_SUCCESS;
    const std::string path = Narrow(event->u.DeviceInterface.SymbolicLink);
    if (!IsSupportedVendorPath(ToLower(path))) return ERROR_SUCCESS;
    auto& backend = *static_cast<WinUsbBackend*>(context);
    if (action == CM_NOTIFY_ACTION_DEVICEINTERFACEARRIVAL) backend.Raise(HotplugEvent::Arrival, path);
    if (action == CM_NOTIFY_ACTION_DEVICEINTERFACEREMOVAL) backend.Raise(HotplugEvent::Removal, path);
    return ERROR_SUCCESS;
  }

  bool Start(WinUsbBackend& backend) {
    library = LoadLibraryExW(L"cfgmgr32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!library) return false;
    const auto registerFn = reinterpret_cast<Register>(
        reinterpret_cast<void*>(GetProcAddress(library, "CM_Register_Notification")));
    unregister = reinterpret_cast<Unregister>(
        reinterpret_cast<void*>(GetProcAddress(library, "CM_Unregister_Notification")));
    if (!registerFn || !unregister) return false;
    CM_NOTIFY_FILTER filter{};
    filter.cbSize = sizeof filter;
    filter.FilterType = CM_NOTIFY_FILTER_TYPE_DEVICEINTERFACE;
    filter.u.DeviceInterface.ClassGuid = kUsbDeviceInterface;
    if (registerFn(&filter, &backend, &OnEvent, &handle) == CR_SUCCESS) return true;
    handle = nullptr;
    return false;
  }
};

std::shared_ptr<IUsbBackend> CreateNativeBackend(std::string&) { return WinUsbBackend::Create(); }

std::shared_ptr<WinUsbBackend> WinUsbBackend::Create() {
  std::shared_ptr<WinUsbBackend> backend(new WinUsbBackend());
  backend->m_notifications = std::make_unique<Notifications>();
  backend->m_notifications->Start(*backend);
  return backend;
}

WinUsbBackend::~WinUsbBackend() { m_notifications.reset(); }

std::vector<UsbInterface> WinUsbBackend::PresentInterfaces() {
  std::vector<UsbInterface> present;
  const HDEVINFO set =
      SetupDiGetClassDevsW(&kUsbDeviceInterface, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  if (set == INVALID_HANDLE_VALUE) return present;
  bool listEnded = false;
  for (DWORD index = 0; !listEnded; ++index) {
    SP_DEVINFO_DATA device{};
    const std::string path = InterfacePath(set, index, device, listEnded);
    // Any letter case here: the shared rules decide which spelling counts.
    if (path.empty() || !IsSupportedVendorPath(ToLower(path))) continue;
    UsbInterface info;
    info.path = path;
    const auto location = DeviceProperty(set, device, SPDRP_LOCATION_INFORMATION);
    if (!location.empty()) info.locationInformation = location.front();
    info.serial = SerialFromInstanceId(InstanceId(set, device));
    if (const auto ids = DescriptorFromHardwareIds(DeviceProperty(set, device, SPDRP_HARDWAREID))) info.descriptor = *ids;
    present.push_back(std::move(info));
  }
  SetupDiDestroyDeviceInfoList(set);
  return present;
}

// Without sharing, as WinUSB wants its file: a board another program holds
// fails here at once instead of being shared.
std::shared_ptr<IUsbDeviceFile> WinUsbBackend::OpenExclusive(const std::string& path) {
  const HANDLE file = CreateFileW(Widen(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_OVERLAPPED, nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  return std::make_shared<WinUsbDeviceFile>(file);
}

std::string WinUsbBackend::LocationInformation(const std::string& instanceKey) {
  const std::wstring key = Widen(instanceKey);
  HKEY opened = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return {};
  wchar_t value[130] = {};  // 260 bytes
  DWORD size = sizeof value - sizeof(wchar_t);
  const bool read = RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), L"LocationInformation", RRF_RT_REG_SZ, nullptr,
                                 value, &size) == ERROR_SUCCESS;
  RegCloseKey(opened);
  return read ? Narrow(value) : std::string();
}

void WinUsbBackend::Raise(HotplugEvent event, const std::string& path) {
  std::lock_guard dispatching(m_dispatchMutex);
  HotplugHandler handler;
  {
    std::lock_guard lock(m_mutex);
    handler = m_handler;
  }
  if (handler) handler(event, path);
}

// Waits for a handler that is running: once this returns the old one is never called again.
void WinUsbBackend::SetHotplugHandler(HotplugHandler handler) {
  std::lock_guard dispatching(m_dispatchMutex);
  std::lock_guard lock(m_mutex);
  m_handler = std::move(handler);
}

}  // namespace qx
