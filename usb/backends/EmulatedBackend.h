#pragma once
// Emulated boards behind the same backend interface as real USB.
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "emulator/EmulatedChip.h"
#include "usb/UsbBackend.h"

namespace qx {

class EmulatedBackend : public IUsbBackend {
 public:
  EmulatedBackend() = default;
  ~EmulatedBackend() override;  // ends the timeline of Plan

  // Adds a board and raises an arrival; returns its interface path.
  std::string AddBoard(const BoardDescription& spec);
  // Adds the boards without an arrival time now, in order, and plugs in and
  // unplugs the others at their times (arrive=, leave=) counted from this call,
  // on a thread of the backend's own. Ports are given in the order of `boards`.
  void Plan(std::vector<BoardDescription> boards);
  // Unplugs a board: its transfers fail from now on, and a removal is raised.
  bool RemoveBoard(const std::string& path);
  std::shared_ptr<EmulatedChip> Chip(const std::string& path) const;
  std::shared_ptr<EmulatedChip> Chip(std::size_t index) const;
  std::vector<std::string> BoardPaths() const;
  // A board this user may not open, as a device node without access rights.
  void DenyAccess(const std::string& path, bool denied = true);

  std::vector<UsbInterface> PresentInterfaces() override;
  std::shared_ptr<IUsbDeviceFile> OpenExclusive(const std::string& path) override;
  std::string LocationInformation(const std::string& instanceKey) override;
  void SetHotplugHandler(HotplugHandler handler) override;
  std::vector<UsbInterface> InaccessibleInterfaces() override;

 private:
  struct Board {
    std::string path;
    std::shared_ptr<EmulatedChip> chip;
    std::weak_ptr<IUsbDeviceFile> openFile;
    int port = 0;
    std::vector<int> hub;  // the bus, then the hub ports above the board
    bool accessDenied = false;
  };
  static std::string LocationOf(const Board& board);
  void Raise(HotplugEvent event, const std::string& path);

  void RunTimeline(std::vector<BoardDescription> boards, std::vector<std::string> paths);

  mutable std::mutex m_mutex;
  std::vector<Board> m_boards;
  int m_nextPort = 1;
  HotplugHandler m_handler;
  std::condition_variable m_timelineStop;
  bool m_stopping = false;
  std::thread m_timeline;
};

}  // namespace qx
