/*
 * Burns boards in parallel and keeps the books on which path is waiting, running or done. A plug
 * event or a batch leads to StartBoardLocked, which starts a thread for RunBoard; that thread ends
 * in BoardDone, which updates the tally, wakes waiters and may start the same path again if it was
 * replugged. Methods ending in Locked expect m_mutex to be held already. A thread cannot join
 * itself, so BoardDone leaves its id for a later start or the destructor to join.
 */
#include "production/Station.h"

#include <algorithm>

#include "production/BoardEngine.h"
#include "production/RecordLog.h"
#include "usb/BoardLocation.h"
#include "usb/CWinUsbDevice.h"
#include "usb/DevicePaths.h"
#include "i18n/Translate.h"

namespace qx {

// The hot-plug handler outlives nothing: it reaches the station through here,
// and the station unhooks itself before it goes.
struct Station::State {
  // Held for the whole of a forwarded event, so clearing `station` waits until an event in
  // progress has returned.
  std::mutex mutex;
  Station* station = nullptr;
};

// m_accepting is still false here: only StartStation raises it, so a batch counts as finished as
// soon as its last burn ends.
Station::Station(std::shared_ptr<IUsbBackend> backend, BurnJob job, IProductionEvents& events)
    : m_backend(std::move(backend)),
      m_job(std::move(job)),
      m_events(events),
      m_startThread([](std::function<void()> run) { return std::thread(std::move(run)); }),
      m_state(std::make_shared<State>()) {
  m_state->station = this;
}

// The order matters. The handler is cut off first, then Stop keeps a replugged board from being
// started again, and only then can m_running empty for good.
Station::~Station() {
  {
    std::lock_guard lock(m_state->mutex);
    m_state->station = nullptr;
  }
  Stop();
  std::map<int, std::thread> threads;
  {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_running.empty(); });
    // Taken out under the lock but joined outside it, since the last thread may still be leaving
    // BoardDone.
    threads.swap(m_threads);
  }
  for (auto& [id, thread] : threads) thread.join();
}

// Serial and location stay empty when the path is not among the present interfaces. It takes no
// lock, so BoardDone can call it while holding m_mutex.
BoardIdentity Station::Identify(const std::string& path) {
  BoardIdentity board{path, {}, {}, {}};
  CWinUsbDevice namer(m_backend);
  board.name = namer.MakeDeviceInfo(path).deviceName;
  for (const auto& present : m_backend->PresentInterfaces())
    if (present.path == path) {
      board.serial = present.serial;
      board.location = present.locationInformation;
    }
  return board;
}

std::vector<BoardIdentity> PresentBoards(const std::shared_ptr<IUsbBackend>& backend) {
  std::vector<BoardIdentity> boards;
  CWinUsbDevice namer(backend);
  for (const auto& present : backend->PresentInterfaces())
    if (IsSupportedVendorPath(present.path))
      boards.push_back({present.path, namer.MakeDeviceInfo(present.path).deviceName, present.serial,
                        present.locationInformation});
  return boards;
}

std::vector<BoardIdentity> Station::PresentBoards() { return qx::PresentBoards(m_backend); }

void Station::RunBatch(const std::vector<BoardIdentity>& boards) {
  for (const auto& board : boards) m_events.BoardArrived(board);
  // One lock covers all the starts, so a waiter cannot find m_running empty between two boards of
  // the batch.
  std::lock_guard lock(m_mutex);
  for (const auto& board : boards) StartBoardLocked(board);
}

void Station::StartStation(const StationOptions& options) {
  // Read before any board: a journal being appended to is read up to where it stands.
  std::set<std::string> passed;
  if (m_job.records) passed = SerialsThatPassed(m_job.records->Path(), m_job.jobSha256);
  {
    std::lock_guard lock(m_mutex);
    m_options = options;
    if (options.seated) m_seated = options.seated;
    m_passedSerials = std::move(passed);
    // A count of 0 or less closes the station before the first board, because StartBoardLocked
    // tests the count only after a start.
    m_accepting = !(options.count && *options.count <= 0);
  }
  // Installed before the present boards are listed, so a board plugged in between is not missed.
  // One seen both ways is dropped the second time by the checks in OnHotplug.
  if (options.installHotplugHandler) InstallHotplugHandler();
  for (const auto& board : PresentBoards()) OnHotplug(HotplugEvent::Arrival, board.path);
}

void Station::InstallHotplugHandler() {
  // A weak reference, so a handler still stored in the backend does not keep the state alive after
  // the station has gone.
  std::weak_ptr<State> state = m_state;
  m_backend->SetHotplugHandler([state](HotplugEvent event, const std::string& path) {
    if (auto alive = state.lock()) {
      std::lock_guard lock(alive->mutex);
      if (alive->station) alive->station->OnHotplug(event, path);
    }
  });
}

bool Station::Wanted(const BoardIdentity& board) const {
  if (m_options.ports.empty()) return true;
  return std::any_of(m_options.ports.begin(), m_options.ports.end(),
                     [&](const std::string& port) { return SamePlace(port, board.location); });
}

void Station::OnHotplug(HotplugEvent event, const std::string& path) {
  if (!IsSupportedVendorPath(path)) return;
  if (event == HotplugEvent::Removal) {
    BoardIdentity board{path, {}, {}, {}};
    bool arrived = false;
    {
      std::lock_guard lock(m_mutex);
      if (auto known = m_known.find(path); known != m_known.end()) board = known->second;
      // Only a board taken (and so announced) since it was last plugged in has
      // anything to leave; one the station passed over never arrived.
      arrived = m_done.erase(path) > 0;
      // The erase stands first on purpose: with `arrived` in front, a true value would skip it and
      // leave the board held.
      arrived = m_held.erase(path) > 0 || arrived;
      // Unplugged, plugged in and unplugged again during one burn: the noted replug is withdrawn,
      // so BoardDone starts nothing.
      m_replugged.erase(path);
    }
    m_seated->Unplugged(path);
    if (!arrived) return;
    // A gone board is no longer listed: its name is the one it arrived with.
    if (board.name.empty()) board = Identify(path);
    m_events.BoardLeft(board);
    return;
  }
  const BoardIdentity board = Identify(path);
  std::lock_guard lock(m_mutex);
  m_known[path] = board;
  if (!m_accepting || !Wanted(board) || m_done.count(path)) return;
  // The removal cleared m_done but left the burn running, so a path found here was unplugged and
  // came back. BoardDone takes it up when the old burn ends.
  if (m_running.count(path)) {
    m_replugged.insert(path);
    return;
  }
  if (m_seated->Contains(path) || m_held.count(path)) return;  // passed and never unplugged, or waiting
  // Sent with m_mutex held, so an event handler must not call back into a station method that
  // locks.
  m_events.BoardArrived(board);
  if (PassedBeforeLocked(board) && !m_job.reburn && !m_options.reburn) {
    m_held[path] = board;
    m_events.BoardHeld(board, FormatText(Tr("Station", "序列号 %1 已经通过这个任务：不再烧写，除非允许重烧"),
                                         {board.serial}));
    return;
  }
  StartBoardLocked(board);
}

bool Station::PassedBeforeLocked(const BoardIdentity& board) const {
  // A board without a serial cannot be recognised again, so it is never held as a re-burn.
  return !board.serial.empty() && m_passedSerials.count(board.serial) > 0;
}

bool Station::AllowReburn(const std::string& path) {
  std::lock_guard lock(m_mutex);
  const auto held = m_held.find(path);
  if (held == m_held.end() || !m_accepting) return false;
  // Copied before the erase, which invalidates `held`. The board was announced when it was held,
  // so no second arrival is sent.
  const BoardIdentity board = held->second;
  m_held.erase(held);
  StartBoardLocked(board);
  return true;
}

void Station::StartBoardLocked(const BoardIdentity& board) {
  JoinFinishedLocked();
  m_done.insert(board.path);
  ++m_started;
  // Starts are counted, not passes: with a count of 2 the second start closes the station, even if
  // that board fails.
  if (m_options.count && m_started >= *m_options.count) m_accepting = false;
  const int id = m_nextThread++;
  m_running.emplace(board.path, board);
  const bool reburn = PassedBeforeLocked(board);
  try {
    m_threads.emplace(id, m_startThread([this, id, board, reburn] { RunBoard(id, board, reburn); }));
  } catch (const std::exception& e) {
    // A board without a thread is never waited for: it fails here, alone.
    m_running.erase(board.path);
    FailBoard(board, std::string("cannot start the board's thread: ") + e.what());
    ++m_tally.boards;
    ++m_tally.failed;
    m_changed.notify_all();
  }
}

// Runs without m_mutex until BoardDone. Exceptions are caught because one leaving the thread would
// end the process, and the path would otherwise stay in m_running.
void Station::RunBoard(int thread, const BoardIdentity& board, bool reburn) {
  bool passed = false;
  try {
    BoardEngine engine(m_backend, board, m_job, m_events);
    engine.SetReburn(reburn);
    passed = engine.Run().passed;
  } catch (const std::exception& e) {
    FailBoard(board, Tr("Station", "发生异常错误") + ": " + e.what());
  } catch (...) {
    FailBoard(board, Tr("Station", "发生异常错误"));
  }
  BoardDone(thread, board.path, passed);
}

// Called both with m_mutex held (a failed start) and without it (RunBoard), so it must not lock
// it.
void Station::FailBoard(const BoardIdentity& board, const std::string& reason) {
  try {
    m_events.BoardLog(board, reason);
    BoardEngine(m_backend, board, m_job, m_events).Fail(reason);
  } catch (...) {
    // Nothing more can be told about this board; the others go on.
  }
}

void Station::BoardDone(int thread, const std::string& path, bool passed) {
  std::lock_guard lock(m_mutex);
  ++m_tally.boards;
  ++(passed ? m_tally.passed : m_tally.failed);
  if (passed) {
    m_seated->Passed(path);
    // The journal now holds it too: a later plug of the same board is a re-burn.
    const auto running = m_running.find(path);
    if (m_job.records && !m_job.jobSha256.empty() && running != m_running.end() && !running->second.serial.empty())
      m_passedSerials.insert(running->second.serial);
  }
  // Erased before a possible restart, as emplace would keep the old identity under the same path.
  m_running.erase(path);
  // Unplugged and plugged in again while it was being burnt: it is a new board.
  if (m_replugged.erase(path)) {
    m_done.erase(path);
    if (m_accepting) {
      const BoardIdentity board = Identify(path);
      m_events.BoardArrived(board);
      StartBoardLocked(board);
    }
  }
  // Listed only after the restart above: StartBoardLocked joins every listed thread, and this one
  // would try to join itself.
  m_finishedThreads.push_back(thread);
  m_changed.notify_all();
}

// Joining under m_mutex cannot deadlock: a thread lists its id as its last work under that lock.
void Station::JoinFinishedLocked() {
  for (const int id : m_finishedThreads) {
    auto it = m_threads.find(id);
    if (it == m_threads.end()) continue;
    it->second.join();
    m_threads.erase(it);
  }
  m_finishedThreads.clear();
}

void Station::Stop() {
  std::lock_guard lock(m_mutex);
  m_accepting = false;
  m_changed.notify_all();
}

bool Station::Finished() {
  std::lock_guard lock(m_mutex);
  return !m_accepting && m_running.empty();
}

bool Station::WaitFinished(std::chrono::milliseconds upTo) {
  std::unique_lock lock(m_mutex);
  return m_changed.wait_for(lock, upTo, [this] { return !m_accepting && m_running.empty(); });
}

void Station::Wait(const std::function<bool()>& stopRequested, std::chrono::milliseconds poll) {
  std::unique_lock lock(m_mutex);
  while (m_accepting || !m_running.empty()) {
    m_changed.wait_for(lock, poll);
    // Set directly, since Stop would lock m_mutex a second time. `stopRequested` also runs under
    // the lock and must not call the station.
    if (stopRequested && stopRequested()) m_accepting = false;
  }
}

std::vector<BoardIdentity> Station::RunningBoards() {
  std::lock_guard lock(m_mutex);
  std::vector<BoardIdentity> boards;
  for (const auto& [path, board] : m_running) boards.push_back(board);
  return boards;
}

std::optional<std::vector<BoardIdentity>> Station::RunningBoardsIfFree() {
  std::unique_lock lock(m_mutex, std::try_to_lock);
  // No value means the station was busy; an empty list means that nothing burns.
  if (!lock.owns_lock()) return std::nullopt;
  std::vector<BoardIdentity> boards;
  for (const auto& [path, board] : m_running) boards.push_back(board);
  return boards;
}

void Station::SetThreadStarter(ThreadStarter starter) {
  std::lock_guard lock(m_mutex);
  m_startThread = std::move(starter);
}

StationTally Station::Tally() {
  std::lock_guard lock(m_mutex);
  return m_tally;
}

}  // namespace qx
