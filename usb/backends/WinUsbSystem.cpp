/*
 * Answers each IWinUsbSystem call with the matching Windows call, turning UTF-8 paths into wide
 * text on the way in and wide results back on the way out. Listing walks a SetupAPI set, and the
 * helpers above the class read one interface's path, instance id and properties from it. Opening
 * goes from path to file handle to WinUSB handle, and transfers then run on the latter.
 * Notifications are the only lasting state: registering stores a callback that system threads
 * invoke until unregistering, which the destructor also does.
 */
#include "usb/backends/WinUsbSystem.h"

#include <windows.h>
// After windows.h, which they build on.
#include <cfgmgr32.h>
#include <setupapi.h>
#include <winusb.h>

#include <mutex>
#include <new>

#include "platform/WideText.h"

namespace qx {
namespace {

// GUID_DEVINTERFACE_USB_DEVICE, the class every USB device exposes an interface of.
const ::GUID kUsbDeviceInterface{0xa5dcbf10, 0x6530, 0x11d2, {0x90, 0x1f, 0x00, 0xc0, 0x4f, 0xb9, 0x51, 0xed}};

// A text or multi-text property of a listed device; empty when it has none.
std::vector<std::string> DeviceProperty(HDEVINFO set, SP_DEVINFO_DATA& device, DWORD property) {
  DWORD required = 0;
  SetupDiGetDeviceRegistryPropertyW(set, &device, property, nullptr, nullptr, 0, &required);
  // The first call only reports the size in bytes. A 10-byte property gives 5 + 2 = 7 zeroed
  // elements, of which the second call is offered 10 bytes, so two zeros follow whatever it
  // writes. Without the property the size stays 0, the second call fails and the result is empty.
  std::vector<wchar_t> buffer(required / sizeof(wchar_t) + 2, L'\0');  // room for the terminators
  if (!SetupDiGetDeviceRegistryPropertyW(set, &device, property, nullptr, reinterpret_cast<BYTE*>(buffer.data()),
                                         static_cast<DWORD>((buffer.size() - 2) * sizeof(wchar_t)), nullptr))
    return {};
  std::vector<std::string> texts;
  // Steps over each text and its terminator until it meets an empty text: "A\0B\0\0" gives A and
  // B, and a plain text gives one element.
  for (const wchar_t* text = buffer.data(); *text; text += wcslen(text) + 1) texts.push_back(Narrow(text));
  return texts;
}

std::string InstanceId(HDEVINFO set, SP_DEVINFO_DATA& device) {
  DWORD required = 0;
  SetupDiGetDeviceInstanceIdW(set, &device, nullptr, 0, &required);
  std::wstring id(required, L'\0');
  if (!SetupDiGetDeviceInstanceIdW(set, &device, id.data(), required, nullptr)) return {};
  // The reported size counts the terminator, so `id` ends in a zero; passing c_str() keeps it out
  // of the result.
  return Narrow(id.c_str());
}

// The interface path of the `index`th interface of the set, with its device;
// empty when the interface cannot be read (or its buffer not allocated).
std::string InterfacePath(HDEVINFO set, DWORD index, SP_DEVINFO_DATA& device, bool& listEnded) {
  SP_DEVICE_INTERFACE_DATA data{};
  data.cbSize = sizeof data;
  // Any failure here ends the list, not only running past the last index, so the caller's loop
  // cannot go on forever.
  if (!SetupDiEnumDeviceInterfaces(set, nullptr, &kUsbDeviceInterface, index, &data)) {
    listEnded = true;
    return {};
  }
  DWORD required = 0;
  SetupDiGetDeviceInterfaceDetailW(set, &data, nullptr, 0, &required, nullptr);
  // The size stays 0 when the query fails, and the fixed part of the record must fit before cbSize
  // is written into it.
  if (required < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) return {};
  std::vector<DWORD> buffer;  // DWORD elements keep the record aligned
  try {
    // Rounds up to whole DWORDs: 161 bytes need 41 elements, which hold 164.
    buffer.resize((required + sizeof(DWORD) - 1) / sizeof(DWORD));
  } catch (const std::bad_alloc&) {
    return {};
  }
  auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(buffer.data());
  // SetupAPI expects the size of the fixed record here, not of the whole buffer, which is passed
  // as `required`.
  detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
  device.cbSize = sizeof device;
  if (!SetupDiGetDeviceInterfaceDetailW(set, &data, detail, required, nullptr, &device)) return {};
  return Narrow(detail->DevicePath);
}

class WindowsSystem : public IWinUsbSystem {
 public:
  ~WindowsSystem() override {
    // Must come first: it waits for a running callback, which uses this object, and it calls a
    // function inside the library freed next.
    UnregisterInterfaceNotifications();
    if (m_library) FreeLibrary(m_library);
  }

  std::vector<ListedInterface> ListPresentInterfaces() override {
    std::vector<ListedInterface> present;
    const HDEVINFO set =
        SetupDiGetClassDevsW(&kUsbDeviceInterface, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE) return present;
    bool listEnded = false;
    for (DWORD index = 0; !listEnded; ++index) {
      SP_DEVINFO_DATA device{};
      ListedInterface listed;
      listed.path = InterfacePath(set, index, device, listEnded);
      // An unreadable interface is skipped and the next index tried; after the end of the list the
      // same `continue` reaches the loop condition and stops.
      if (listed.path.empty()) continue;
      const auto location = DeviceProperty(set, device, SPDRP_LOCATION_INFORMATION);
      if (!location.empty()) listed.locationInformation = location.front();
      listed.instanceId = InstanceId(set, device);
      listed.hardwareIds = DeviceProperty(set, device, SPDRP_HARDWAREID);
      present.push_back(std::move(listed));
    }
    SetupDiDestroyDeviceInfoList(set);
    return present;
  }

  SystemHandle CreateDeviceFile(const std::string& path, SystemError& error) override {
    // Share mode 0 makes the opening exclusive, and WinUsb_Initialize requires a file opened with
    // FILE_FLAG_OVERLAPPED.
    const HANDLE file = CreateFileW(Widen(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OVERLAPPED, nullptr);
    // CreateFileW signals failure with INVALID_HANDLE_VALUE, which is not null, so it is
    // translated to the interface's null.
    if (file != INVALID_HANDLE_VALUE) return file;
    error = GetLastError();
    return nullptr;
  }

  void CloseDeviceFile(SystemHandle file) override { CloseHandle(file); }

  SystemHandle WinUsbInitialize(SystemHandle file, SystemError& error) override {
    WINUSB_INTERFACE_HANDLE winUsb = nullptr;
    if (WinUsb_Initialize(file, &winUsb)) return winUsb;
    error = GetLastError();
    return nullptr;
  }

  void WinUsbFree(SystemHandle winUsb) override { WinUsb_Free(winUsb); }

  bool WinUsbControlTransfer(SystemHandle winUsb, const WINUSB_SETUP_PACKET& setup, std::uint8_t* data,
                             std::uint32_t length, std::uint32_t& moved, SystemError& error) override {
    // The leading :: picks the Windows structure over this namespace's own of the same name. Its
    // length field is filled from `length`.
    const ::WINUSB_SETUP_PACKET packet{setup.RequestType, setup.Request, setup.Value, setup.Index,
                                       static_cast<USHORT>(length)};
    ULONG done = 0;
    const bool ok = WinUsb_ControlTransfer(winUsb, packet, data, length, &done, nullptr);
    if (!ok) error = GetLastError();
    moved = ok ? done : 0;
    return ok;
  }

  bool WinUsbDeviceDescriptor(SystemHandle winUsb, std::uint8_t* bytes, std::uint32_t size, std::uint32_t& got,
                              SystemError& error) override {
    ULONG read = 0;
    const bool ok = WinUsb_GetDescriptor(winUsb, USB_DEVICE_DESCRIPTOR_TYPE, 0, 0, bytes, size, &read);
    if (!ok) error = GetLastError();
    got = ok ? read : 0;
    return ok;
  }

  // Looked up at run time: systems before Windows 8 (and some Windows layers) lack them.
  bool RegisterInterfaceNotifications(InterfaceCallback callback) override {
    using Register = CONFIGRET(WINAPI*)(PCM_NOTIFY_FILTER, PVOID, PCM_NOTIFY_CALLBACK, PHCMNOTIFICATION);
    std::lock_guard lock(m_registration);
    // One registration at a time: a second is refused and the first callback stays in place.
    if (m_handle) return false;
    if (!m_library) m_library = LoadLibraryExW(L"cfgmgr32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!m_library) return false;
    const auto registerFn = reinterpret_cast<Register>(
        reinterpret_cast<void*>(GetProcAddress(m_library, "CM_Register_Notification")));
    m_unregister = reinterpret_cast<Unregister>(
        reinterpret_cast<void*>(GetProcAddress(m_library, "CM_Unregister_Notification")));
    // Both functions are required before registering, so a non-null m_handle implies that
    // m_unregister can be called.
    if (!registerFn || !m_unregister) return false;
    // Stored before registering because an event may arrive on another thread before registerFn
    // returns.
    m_callback = std::move(callback);
    CM_NOTIFY_FILTER filter{};
    filter.cbSize = sizeof filter;
    filter.FilterType = CM_NOTIFY_FILTER_TYPE_DEVICEINTERFACE;
    filter.u.DeviceInterface.ClassGuid = kUsbDeviceInterface;
    if (registerFn(&filter, this, &OnEvent, &m_handle) == CR_SUCCESS) return true;
    m_handle = nullptr;
    return false;
  }

  void UnregisterInterfaceNotifications() override {
    std::lock_guard lock(m_registration);
    // The lock is held during this wait. OnEvent never takes it, so a running callback can finish,
    // but a callback must not call this method itself. With no registration nothing happens, so
    // repeated calls are harmless.
    if (m_handle) m_unregister(m_handle);  // waits for a callback that is running
    m_handle = nullptr;
  }

  std::optional<std::string> ReadMachineText(const std::string& keyPath, const std::string& valueName) override {
    const std::wstring key = Widen(keyPath);
    HKEY opened = nullptr;
    // The opened key only shows that it exists and can be read; the value itself is fetched by
    // path from the root.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return {};
    wchar_t value[130] = {};  // 260 bytes
    DWORD size = sizeof value - sizeof(wchar_t);
    // A value of another type, or one too long for the buffer, fails and gives no result, whereas
    // an empty text is returned as an empty string.
    const bool read = RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), Widen(valueName).c_str(), RRF_RT_REG_SZ,
                                   nullptr, value, &size) == ERROR_SUCCESS;
    RegCloseKey(opened);
    if (!read) return {};
    return Narrow(value);
  }

 private:
  using Unregister = CONFIGRET(WINAPI*)(HCMNOTIFICATION);

  static DWORD CALLBACK OnEvent(HCMNOTIFICATION, PVOID context, CM_NOTIFY_ACTION action, PCM_NOTIFY_EVENT_DATA event,
                                DWORD) {
    // The filter type says which member of the event's union is valid, so it is checked before the
    // link is read.
    if (!event || event->FilterType != CM_NOTIFY_FILTER_TYPE_DEVICEINTERFACE) return ERROR_SUCCESS;
    auto& system = *static_cast<WindowsSystem*>(context);
    if (action == CM_NOTIFY_ACTION_DEVICEINTERFACEARRIVAL)
      system.m_callback(InterfaceChange::Arrival, Narrow(event->u.DeviceInterface.SymbolicLink));
    if (action == CM_NOTIFY_ACTION_DEVICEINTERFACEREMOVAL)
      system.m_callback(InterfaceChange::Removal, Narrow(event->u.DeviceInterface.SymbolicLink));
    return ERROR_SUCCESS;
  }

  std::mutex m_registration;
  HMODULE m_library = nullptr;
  Unregister m_unregister = nullptr;
  HCMNOTIFICATION m_handle = nullptr;
  InterfaceCallback m_callback;  // set before registering, read only by callbacks
};

}  // namespace

// Each call makes a separate system with its own registration.
std::shared_ptr<IWinUsbSystem> WindowsUsbSystem() { return std::make_shared<WindowsSystem>(); }

}  // namespace qx
