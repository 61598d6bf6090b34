#pragma once
// Runs a production job on many boards at once, one engine thread per board,
// over one backend and its hot-plug events. As a batch it burns the boards it
// is given; as a station it burns each board that is present or arrives, once
// until it is unplugged (BurnOnce.h: a board burnt once).
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "production/BurnJob.h"
#include "production/BurnOnce.h"
#include "production/ProductionEvents.h"
#include "usb/UsbBackend.h"

namespace qx {

struct StationOptions {
  // Burn only boards at one of these locations (location text or slot name); empty: any.
  std::vector<std::string> ports;
  // Take no new board once this many have been started.
  std::optional<int> count;
  // False when the owner keeps the backend's one hot-plug handler and passes
  // each event on to OnHotplug itself.
  bool installHotplugHandler = true;
  // The operator allows burning again a serial that already passed the job.
  bool reburn = false;
  // Who passed and is still seated, kept by the front end across Stop and
  // Start; null: the station keeps its own.
  std::shared_ptr<SeatedPasses> seated = nullptr;
};

struct StationTally {
  int boards = 0;
  int passed = 0;
  int failed = 0;
};

// The supported boards present now, as the device list names them.
std::vector<BoardIdentity> PresentBoards(const std::shared_ptr<IUsbBackend>& backend);

class Station {
 public:
  // Starts one board's thread; throws (std::system_error) when the system has none to give.
  using ThreadStarter = std::function<std::thread(std::function<void()>)>;

  Station(std::shared_ptr<IUsbBackend> backend, BurnJob job, IProductionEvents& events);
  ~Station();  // stops taking boards and waits for the running ones
  Station(const Station&) = delete;
  Station& operator=(const Station&) = delete;

  // Burns these boards, in parallel; arrivals and removals of others change nothing.
  void RunBatch(const std::vector<BoardIdentity>& boards);
  // Burns every supported board present now and each one that arrives, until Stop()
  // or until the count is reached.
  void StartStation(const StationOptions& options);
  // Takes no new boards; running burns go on to their end.
  void Stop();
  // True once stopped (or the count reached) and no burn runs.
  bool Finished();
  // Finished(), waiting for it at most `upTo`: the last burn's end wakes it at once.
  bool WaitFinished(std::chrono::milliseconds upTo);
  // Waits for Finished(), waking at least every `poll` to ask `stopRequested`.
  void Wait(const std::function<bool()>& stopRequested, std::chrono::milliseconds poll);
  StationTally Tally();

  // A board as the device list names it, from the backend's present interfaces.
  BoardIdentity Identify(const std::string& path);
  std::vector<BoardIdentity> PresentBoards();

  // A plug or unplug, on any thread.
  void OnHotplug(HotplugEvent event, const std::string& path);

  // Burns a board held as a re-burn, the operator allowing it; false when no
  // such board waits at `path` or the station takes no boards.
  bool AllowReburn(const std::string& path);

  // The boards being burnt now.
  std::vector<BoardIdentity> RunningBoards();
  // The same without waiting: nothing when another thread holds the station
  // (which it may do while its events are written to a blocked output).
  std::optional<std::vector<BoardIdentity>> RunningBoardsIfFree();
  // How boards' threads are started; tests make it fail.
  void SetThreadStarter(ThreadStarter starter);

 private:
  struct State;
  void InstallHotplugHandler();
  void StartBoardLocked(const BoardIdentity& board);
  void RunBoard(int thread, const BoardIdentity& board, bool reburn);
  bool PassedBeforeLocked(const BoardIdentity& board) const;
  // A board that cannot be burnt fails alone, with a record and a finished event.
  void FailBoard(const BoardIdentity& board, const std::string& reason);
  void BoardDone(int thread, const std::string& path, bool passed);
  void JoinFinishedLocked();
  bool Wanted(const BoardIdentity& board) const;

  std::shared_ptr<IUsbBackend> m_backend;
  BurnJob m_job;
  IProductionEvents& m_events;
  StationOptions m_options;

  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_accepting = false;
  int m_started = 0;
  StationTally m_tally;
  ThreadStarter m_startThread;
  std::map<std::string, BoardIdentity> m_running;  // boards being burnt, by path
  std::set<std::string> m_done;       // burnt and not unplugged since
  std::set<std::string> m_replugged;  // arrived again while still being burnt
  std::map<std::string, BoardIdentity> m_known;  // as each board was when it arrived
  std::shared_ptr<SeatedPasses> m_seated = std::make_shared<SeatedPasses>();
  std::set<std::string> m_passedSerials;  // passed this job, in the journal or since
  std::map<std::string, BoardIdentity> m_held;  // re-burns waiting for the operator, by path
  std::map<int, std::thread> m_threads;
  std::vector<int> m_finishedThreads;  // to be joined
  int m_nextThread = 0;
  std::shared_ptr<State> m_state;  // what the hot-plug handler may still reach
};

}  // namespace qx
