#pragma once
// A production run on emulated boards with a manual clock per board, and an
// observer that lets a test wait for boards to finish.
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "production/BurnJob.h"
#include "production/ProductionEvents.h"
#include "support/TestSupport.h"

namespace qx::test {

class ProductionRecorder : public IProductionEvents {
 public:
  void BoardFinished(const BoardIdentity& board, const BoardRecord& record) override {
    std::lock_guard lock(m_mutex);
    finished[board.path].push_back(record);
    ++m_count;
    m_changed.notify_all();
  }
  void BoardProgress(const BoardIdentity& board, int percent) override {
    {
      std::lock_guard lock(m_mutex);
      progress[board.path].push_back(percent);
    }
    if (onProgress) onProgress(board, percent);
  }
  void BoardArrived(const BoardIdentity& board) override {
    std::lock_guard lock(m_mutex);
    arrivals.push_back(board.path);
  }
  void BoardLeft(const BoardIdentity& board) override {
    std::lock_guard lock(m_mutex);
    departures.push_back(board.path);
  }
  void BoardHeld(const BoardIdentity& board, const std::string& why) override {
    std::lock_guard lock(m_mutex);
    held[board.path].push_back(why);
  }
  void BoardLog(const BoardIdentity& board, const std::string& line) override {
    std::lock_guard lock(m_mutex);
    logs[board.path].push_back(line);
  }
  // Waits (in real time, bounded) until `count` runs have finished in all.
  bool WaitFinished(int count) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::seconds(30), [&] { return m_count >= count; });
  }
  std::vector<BoardRecord> Records(const std::string& path) {
    std::lock_guard lock(m_mutex);
    return finished[path];
  }

  std::function<void(const BoardIdentity&, int)> onProgress;
  std::map<std::string, std::vector<BoardRecord>> finished;
  // Read once the boards have finished.
  std::map<std::string, std::vector<int>> progress;
  std::map<std::string, std::vector<std::string>> logs;
  std::map<std::string, std::vector<std::string>> held;  // read once the station has stopped
  std::vector<std::string> arrivals, departures;

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  int m_count = 0;
};

inline std::vector<std::string> FileLines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A firmware job whose boards each wait on a manual clock of their own.
inline BurnJob ManualClockJob(const std::string& firmwarePath) {
  BurnJob job;
  std::string error;
  job.firmware = ImageSnapshot::Take(firmwarePath, error);
  if (!job.firmware) throw std::runtime_error(error);
  job.makeClock = [] { return std::make_unique<ManualClock>(); };
  return job;
}

// What one board receives from the single-board page's Burn button, as trace lines.
inline std::vector<std::string> SingleBoardBurnTrace(const BoardDescription& spec, const std::string& firmwarePath) {
  EmulatedRig rig({spec});
  ManualClock clock;
  CWaits waits(clock, &rig.trace);
  RecordingFwView view;
  CFWUpdate page(rig.device, view, waits);
  USB_DEVICE_DESCRIPTOR descriptor{};
  rig.device.GetDeviceDescriptor(&descriptor);
  rig.trace.Clear();
  page.m_wChipCode = descriptor.bcdDevice;
  page.OnDeviceOpened();
  page.OnBnClickedOpen(firmwarePath);
  page.OnBnClickedBurn();
  page.JoinBurn();
  return rig.trace.Lines();
}

}  // namespace qx::test
