#include "records/LineWatcher.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace qx {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How often a wait for notifications looks whether it was stopped.
constexpr milliseconds kStopCheck{50};
// How long Stop waits for the thread before leaving it to its deadline.
constexpr milliseconds kStopGrace{300};

}  // namespace

// What the thread and its owner share; the thread keeps it alive when it is left behind.
struct LineWatcher::Shared {
  LineWatcherOptions options;
  Callback callback;
  std::mutex mutex;
  std::condition_variable changed;
  bool stopping = false;
  bool ended = false;
  std::thread thread;

  bool Stopping() {
    std::lock_guard lock(mutex);
    return stopping;
  }

  // Under the lock, so that Stop waits for a call under way and none begins after it.
  bool Deliver(const LineReading& reading) {
    std::lock_guard lock(mutex);
    if (stopping) return false;
    callback(reading);
    return true;
  }

  // Sleeps until `until` unless stopped first.
  void Pause(Clock::time_point until) {
    std::unique_lock lock(mutex);
    changed.wait_until(lock, until, [&] { return stopping; });
  }

  // Until a station announces a change, the tick passes or the link breaks.
  void AwaitChange(std::unique_ptr<RecordsDb>& db) {
    const auto until = Clock::now() + options.tick;
    for (auto now = Clock::now(); now < until && !Stopping(); now = Clock::now()) {
      std::vector<std::string> stations;
      DbError error;
      const auto slice = std::min(kStopCheck, std::chrono::ceil<milliseconds>(until - now));
      if (!WaitForLine(*db, slice, stations, error)) {
        db.reset();  // the next reading connects anew and says why it cannot
        return;
      }
      if (!stations.empty()) return;
    }
  }

  LineReading Read(std::unique_ptr<RecordsDb>& db) {
    LineReading reading;
    if (!db) {
      db = RecordsDb::Connect(options.url, options.connectTimeout, reading.error);
      // Listening before reading: no change falls between the two.
      if (db && !ListenToLine(*db, reading.error)) db.reset();
    }
    if (db && !ReadStations(*db, reading.stations, reading.error)) db.reset();
    reading.connected = db != nullptr;
    if (!reading.connected) reading.stations.clear();
    return reading;
  }

  void Run() {
    std::unique_ptr<RecordsDb> db;
    while (!Stopping()) {
      const LineReading reading = Read(db);
      if (!Deliver(reading)) break;
      if (!reading.connected && options.retry.count() == 0) break;
      if (reading.connected)
        AwaitChange(db);
      else
        Pause(Clock::now() + options.retry);
    }
    std::lock_guard lock(mutex);
    ended = true;
    changed.notify_all();
  }
};

LineWatcher::LineWatcher(LineWatcherOptions options, Callback callback) : m_shared(std::make_shared<Shared>()) {
  m_shared->options = std::move(options);
  m_shared->callback = std::move(callback);
  m_shared->thread = std::thread([shared = m_shared] { shared->Run(); });
}

LineWatcher::~LineWatcher() { Stop(); }

void LineWatcher::Stop() {
  std::unique_lock lock(m_shared->mutex);
  m_shared->stopping = true;
  m_shared->changed.notify_all();
  const bool ended = m_shared->changed.wait_for(lock, kStopGrace, [&] { return m_shared->ended; });
  lock.unlock();
  if (!m_shared->thread.joinable()) return;
  if (ended)
    m_shared->thread.join();
  else
    m_shared->thread.detach();  // it holds its share of the state and ends at its connection's deadline
}

void LineWatcher::WaitUntilEnded() {
  std::unique_lock lock(m_shared->mutex);
  m_shared->changed.wait(lock, [&] { return m_shared->ended || m_shared->stopping; });
}

}  // namespace qx
