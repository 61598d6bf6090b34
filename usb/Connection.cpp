// Opening, selecting and closing the one device connection.
#include <algorithm>
#include <cctype>
#include <string>

#include "usb/CDeviceLock.h"
#include "usb/CWinUsbDevice.h"
#include "i18n/Translate.h"

namespace qx {
namespace {

bool EqualsIgnoreCase(const std::string& a, const std::string& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
    return std::tolower(x) == std::tolower(y);
  });
}

// Hex digits up to the first non-digit, at most `count` of them; none gives 0.
std::uint16_t ParseHex16(const std::string& text, std::size_t pos, std::size_t count) {
  unsigned value = 0;
  for (std::size_t i = pos; i < text.size() && i < pos + count; ++i) {
    const int c = std::tolower(static_cast<unsigned char>(text[i]));
    if (!std::isxdigit(c)) break;
    value = value * 16 + static_cast<unsigned>(std::isdigit(c) ? c - '0' : c - 'a' + 10);
  }
  return static_cast<std::uint16_t>(value);
}

// Length in UTF-16 units of a UTF-8 text: the path buffer is counted that way.
std::size_t Utf16Units(const std::string& text) {
  std::size_t units = 0;
  for (unsigned char c : text) {
    if ((c & 0xC0) == 0x80) continue;  // continuation byte
    units += c >= 0xF0 ? 2 : 1;        // four-byte sequences need a surrogate pair
  }
  return units;
}

}  // namespace

CWinUsbDevice::CWinUsbDevice(std::shared_ptr<IUsbBackend> backend) : m_backend(std::move(backend)) {}

CWinUsbDevice::~CWinUsbDevice() {
  if (IsOpen()) Close();
  std::lock_guard lock(m_ioMutex);
  m_current = {};
  m_devices.clear();
}

BOOL CWinUsbDevice::OpenDevice(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= m_devices.size()) return 0;
  Close();
  std::string path;
  {
    std::lock_guard lock(m_ioMutex);
    m_current = m_devices[static_cast<std::size_t>(index)];
    path = m_current.devicePath;
  }
  if (!OpenPath(path)) return 0;
  std::lock_guard lock(m_ioMutex);
  m_devices[static_cast<std::size_t>(index)].hDevice = m_current.hDevice;
  m_devices[static_cast<std::size_t>(index)].hWinUsb = m_current.hWinUsb;
  return 1;
}

void CWinUsbDevice::ResetHandles() {
  std::lock_guard lock(m_ioMutex);
  m_current.hDevice = nullptr;
  m_current.hWinUsb = nullptr;
  m_szDevicePath.clear();
}

BOOL CWinUsbDevice::SelectDevice(int index) {
  {
    std::lock_guard lock(m_ioMutex);
    m_szDevicePath.clear();
  }
  if (OpenDevice(index)) return 1;
  Close();
  return 0;
}

BOOL CWinUsbDevice::OpenPath(const std::string& path) {
  {
    std::lock_guard lock(m_ioMutex);
    m_szDevicePath.clear();
  }
  // A path that does not fit the path buffer is never opened.
  if (Utf16Units(path) >= kMaxPathUnits) return 0;
  auto file = g_deviceLock.CreateDeviceFile(*m_backend, path);
  {
    std::lock_guard lock(m_ioMutex);
    m_current.hDevice = file;
    if (!file) return 0;
    m_szDevicePath = path;
  }
  // Not under the lock: InitWinUsb may show a modal box. Until it succeeds no
  // transfer can use the file, since the interface handle is still unset.
  return InitWinUsb();
}

BOOL CWinUsbDevice::InitWinUsb() {
  int error = 0;
  {
    std::lock_guard lock(m_ioMutex);
    if (!m_current.hDevice) return 0;
    if (m_current.hDevice->Initialize()) {
      m_current.hWinUsb = m_current.hDevice;
      return 1;
    }
    error = m_current.hDevice->LastError();
  }
  // Shown with the lock released (OpenPath calls this without holding it): a
  // modal box must not hold off other threads' transfers while it waits.
  if (m_messageBox)
    m_messageBox(FormatText(Tr("CWinUsbDevice", "WinUsb_Initialize error code:%1"), {std::to_string(error)}));
  return 0;
}

BOOL CWinUsbDevice::FreeWinUsb() {
  std::lock_guard lock(m_ioMutex);
  if (!m_current.hWinUsb) return 0;
  m_current.hWinUsb = nullptr;
  return 1;
}

void CWinUsbDevice::Close() {
  std::lock_guard lock(m_ioMutex);
  m_current.hDevice = nullptr;
  FreeWinUsb();
  ResetHandles();
  for (auto& entry : m_devices) {
    if (EqualsIgnoreCase(entry.devicePath, m_current.devicePath)) {
      entry.hDevice = nullptr;
      entry.hWinUsb = nullptr;
    }
  }
}

BOOL CWinUsbDevice::GetVidPid(std::uint16_t* vid, std::uint16_t* pid) const {
  std::lock_guard lock(m_ioMutex);
  if (!m_current.hDevice) return 0;
  *vid = ParseHex16(m_szDevicePath, 12, 4);
  *pid = ParseHex16(m_szDevicePath, 21, 4);
  return 1;
}

std::string CWinUsbDevice::CurrentPath() const {
  std::lock_guard lock(m_ioMutex);
  return m_szDevicePath;
}

}  // namespace qx
