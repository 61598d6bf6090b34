#pragma once
// A Windows USB system with boards in it, for the backend under Wine (which
// has none). It behaves as the system documents, including what catches
// programs out: SetupAPI lists interface paths in lower case while the
// notifications spell them in upper case; an interface can be announced
// before WinUSB has bound to the board; a pulled board's handles stay open
// until closed, and until they are the system cannot finish removing it, so
// the same board plugged back into the same port is not announced; a board
// can vanish in the middle of a transfer; a pulled board stays listed until
// its removal has been announced. Notifications come on a thread of
// the "system's" own, one at a time. Each board is an emulated chip.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "emulator/EmulatedChip.h"
#include "usb/backends/WinUsbSystem.h"

namespace qx::test {

// Windows error codes the fake answers with, besides those the backend tells apart.
inline constexpr SystemError kErrorFileNotFound = 2;
inline constexpr SystemError kErrorSharingViolation = 32;

struct FakeBoard {
  std::string description = "pid=2404,bcd=011f";  // the emulated chip
  std::string instance;  // the instance segment of its path; empty: made up from the port
  int port = 1;          // on hub 1
  // Openings that fail before WinUSB is bound: CreateFileW finds no device,
  // or WinUsb_Initialize refuses the file.
  int unboundOpenings = 0;
  bool unboundAtInitialize = false;
  // The board is pulled during this control transfer (counted from 1); 0: never.
  long pulledDuringTransfer = 0;
};

class FakeWinUsbSystem : public IWinUsbSystem {
 public:
  FakeWinUsbSystem();
  ~FakeWinUsbSystem() override;

  // Plugs a board in and returns its path as SetupAPI lists it. Its arrival
  // is announced at once, or once the handles of the same board's earlier
  // plug are closed.
  std::string Plug(const FakeBoard& board);
  // Pulls a board out: its transfers fail, its removal is announced, and once
  // that has been delivered it leaves the list.
  void Pull(const std::string& path);
  // Returns once every announcement made so far has been delivered (never
  // while they are held).
  void WaitForAnnouncements();
  // Holds the announcements back until released, as a busy system does.
  void HoldAnnouncements(bool held);

  std::shared_ptr<EmulatedChip> Chip(const std::string& path) const;
  // File and WinUSB handles still open on any plug of this board.
  int OpenHandles(const std::string& path) const;
  // Calls made while a notification callback ran on the system's thread, and
  // handles closed or freed that were not open: both must stay 0.
  int CallsFromNotificationThread() const;
  int BadHandleCalls() const;
  int CreateFileCalls(const std::string& path) const;

  std::vector<ListedInterface> ListPresentInterfaces() override;
  SystemHandle CreateDeviceFile(const std::string& path, SystemError& error) override;
  void CloseDeviceFile(SystemHandle file) override;
  SystemHandle WinUsbInitialize(SystemHandle file, SystemError& error) override;
  void WinUsbFree(SystemHandle winUsb) override;
  bool WinUsbControlTransfer(SystemHandle winUsb, const WINUSB_SETUP_PACKET& setup, std::uint8_t* data,
                             std::uint32_t length, std::uint32_t& moved, SystemError& error) override;
  bool WinUsbDeviceDescriptor(SystemHandle winUsb, std::uint8_t* bytes, std::uint32_t size, std::uint32_t& got,
                              SystemError& error) override;
  bool RegisterInterfaceNotifications(InterfaceCallback callback) override;
  void UnregisterInterfaceNotifications() override;
  std::optional<std::string> ReadMachineText(const std::string& key, const std::string& value) override;

 private:
  // One plug of a board: a device instance of the system's.
  struct Instance {
    FakeBoard board;
    std::string path;  // lower case
    std::shared_ptr<EmulatedChip> chip;
    bool present = false;  // listed and announced
    bool pulled = false;
    bool removalPending = false;  // pulled, still listed until its removal is delivered
    int openings = 0;
    long transfers = 0;
    int handles = 0;  // open file and WinUSB handles
  };
  struct Announcement {
    InterfaceChange change;
    std::string path;  // as the notification spells it
  };

  void NoteCall();
  void AnnounceLocked(InterfaceChange change, const Instance& instance);
  void PresentLocked(Instance& instance);
  void PullLocked(Instance& instance);
  void ClosedLocked(int instanceId);
  void Deliver();
  Instance* FindPresentLocked(const std::string& path);

  mutable std::mutex m_mutex;
  std::map<int, Instance> m_instances;  // by id, in plug order
  int m_nextInstance = 1;
  std::map<std::uintptr_t, int> m_files;     // handle -> instance
  std::map<std::uintptr_t, int> m_winUsbs;   // handle -> instance
  std::uintptr_t m_nextHandle = 0x1000;
  int m_badHandleCalls = 0;
  std::atomic<int> m_callsFromNotificationThread{0};

  std::mutex m_callbackMutex;  // held while a callback runs
  InterfaceCallback m_callback;
  std::condition_variable m_announced;
  std::deque<Announcement> m_announcements;
  bool m_delivering = false;
  bool m_held = false;
  bool m_stopping = false;
  std::thread m_pool;
};

}  // namespace qx::test
