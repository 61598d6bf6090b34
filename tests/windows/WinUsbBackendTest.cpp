// The native backend on a system with no board (Wine has no WinUSB devices):
// discovery finds nothing and says so, made-up paths do not open, and the
// marker boards' names come from the real registry.
#include <windows.h>

#include <gtest/gtest.h>

#include "usb/CWinUsbDevice.h"
#include "usb/DevicePaths.h"
#include "usb/backends/NativeBackend.h"
#include "usb/backends/WinUsbBackend.h"

namespace qx {
namespace {

TEST(WinUsbBackend, NoBoardMeansAnEmptyListAndNoOpening) {
  std::string error;
  auto backend = CreateNativeBackend(error);
  ASSERT_TRUE(backend) << error;
  EXPECT_TRUE(backend->PresentInterfaces().empty());

  CWinUsbDevice device(backend);
  std::vector<std::string> boxes;
  device.SetMessageBox([&](const std::string& text) { boxes.push_back(text); });
  EXPECT_FALSE(device.EnumerateDevices());
  EXPECT_TRUE(device.Devices().empty());

  // A board that was listed and is gone by the time it is opened.
  const std::string gone = MakeInterfacePath(0x2F61, 0x8846, "5&2a3b4c5d&0&3");
  EXPECT_FALSE(backend->OpenExclusive(gone));
  ASSERT_TRUE(device.AddDevice(gone));
  EXPECT_FALSE(device.SelectDevice(0));
  EXPECT_FALSE(device.IsOpen());
  EXPECT_TRUE(boxes.empty());  // the box belongs to the WinUSB initialisation only
}

TEST(WinUsbBackend, HandlerCanBeSetAndClearedWithoutBoards) {
  auto backend = WinUsbBackend::Create();
  int events = 0;
  backend->SetHotplugHandler([&](HotplugEvent, const std::string&) { ++events; });
  backend->SetHotplugHandler(nullptr);
  EXPECT_EQ(events, 0);
}

// A device instance key of a marker board, made for the test and removed after it.
class RegistryKey {
 public:
  explicit RegistryKey(const std::wstring& path) : m_path(path) {
    m_made = RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &m_key, nullptr) ==
             ERROR_SUCCESS;
  }
  ~RegistryKey() {
    if (!m_made) return;
    RegCloseKey(m_key);
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, m_path.c_str());
  }
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;
  bool Made() const { return m_made; }
  void SetText(const wchar_t* name, const std::wstring& value) {
    RegSetValueExW(m_key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  }

 private:
  std::wstring m_path;
  HKEY m_key = nullptr;
  bool m_made = false;
};

TEST(WinUsbBackend, MarkerBoardsAreNamedFromTheRegistry) {
  auto backend = WinUsbBackend::Create();
  CWinUsbDevice device(backend);
  const std::string marker = MakeInterfacePath(0x2F61, 0x7E57, "quarvex");
  EXPECT_EQ(device.QueryRegistryPortName(marker), "Port(Quarvex)");

  RegistryKey key(L"SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_2F61&PID_7E57\\QUARVEX");
  if (!key.Made()) GTEST_SKIP() << "no right to write below HKEY_LOCAL_MACHINE";
  EXPECT_EQ(device.QueryRegistryPortName(marker), "Port(Quarvex)");  // key without the value
  key.SetText(L"LocationInformation", L"Port_#0012.Hub_#0002");
  EXPECT_EQ(device.QueryRegistryPortName(marker), "Port2(Quarvex)");
  EXPECT_EQ(backend->LocationInformation(MarkerInstanceKey(marker)), "Port_#0012.Hub_#0002");
}

}  // namespace
}  // namespace qx
