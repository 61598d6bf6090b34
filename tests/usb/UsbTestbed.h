#pragma once
// Emulated chips as USB devices on umockdev's simulated bus: sysfs records for
// libusb's enumeration, uevents for hot-plug, and a usbfs handler that routes
// every control URB to the chip model.
#include <umockdev.h>

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "emulator/EmulatedChip.h"

namespace qx::test {

struct UsbBoard {
  UsbBoard(const std::string& specText, std::string portChain, std::optional<std::string> serialText = {},
           std::optional<std::vector<std::uint8_t>> rawDescriptors = {})
      : spec(*ParseBoardDescription(specText).spec),
        ports(std::move(portChain)),
        serial(std::move(serialText)),
        descriptors(std::move(rawDescriptors)) {}

  BoardDescription spec;
  std::string ports;                          // port chain below the root hub: "2", "1.4"
  std::optional<std::string> serial;          // sysfs serial attribute; spec.serial when unset
  std::optional<std::vector<std::uint8_t>> descriptors;  // raw descriptors attribute
};

class UsbTestbed {
 public:
  UsbTestbed();
  ~UsbTestbed();
  UsbTestbed(const UsbTestbed&) = delete;
  UsbTestbed& operator=(const UsbTestbed&) = delete;

  // Plugs a board in (an "add" uevent); returns its sysfs path.
  std::string Add(const UsbBoard& board);
  // Pulls it out: its transfers fail from now on and a "remove" uevent follows.
  void Remove(const std::string& sysPath);
  std::shared_ptr<EmulatedChip> Chip(const std::string& sysPath);
  // Requests of this kind are accepted but never answered, so the host times out.
  void Hold(const std::string& sysPath, RequestKind kind);
  // Claims of the board's interface fail with this errno (0: they work again).
  void FailClaims(const std::string& sysPath, int errnoValue);

  struct Board;

 private:
  void AddHub(const std::string& sysPath);

  UMockdevTestbed* m_testbed;
  std::set<std::string> m_hubs;
  std::mutex m_mutex;  // the usbfs handlers run on umockdev's thread
  std::map<std::string, std::unique_ptr<Board>> m_boards;
  int m_nextDevnum = 2;
};

}  // namespace qx::test
