#pragma once
// Follows the whole line for a view of it: reads every station's row from
// the records database, again whenever a station announces a change and at
// each tick (so that a station whose heartbeat stopped shows as silent), and
// hands each reading to a callback, from a thread of its own. A database that
// cannot be reached is said in the reading and tried again. A stop never
// waits for a server that does not answer.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "records/StationState.h"

namespace qx {

struct LineReading {
  bool connected = false;  // false: `error` says why, `stations` is empty
  DbError error;
  std::vector<StationRow> stations;  // by host and station
};

struct LineWatcherOptions {
  std::string url;
  std::chrono::milliseconds tick{std::chrono::seconds(1)};
  std::chrono::milliseconds connectTimeout{std::chrono::seconds(10)};
  // After a failure, the next try; zero: the watcher ends once it has said the failure.
  std::chrono::milliseconds retry{std::chrono::seconds(5)};
};

class LineWatcher {
 public:
  // Called on the watcher's thread, one call at a time.
  using Callback = std::function<void(const LineReading&)>;

  // Starts at once; the first call comes with the first reading (or the failure to read).
  LineWatcher(LineWatcherOptions options, Callback callback);
  ~LineWatcher();  // Stop()
  LineWatcher(const LineWatcher&) = delete;
  LineWatcher& operator=(const LineWatcher&) = delete;

  // Returns within a fraction of a second; no call of the callback begins
  // after it, and one under way has ended. A thread held by a server that
  // does not answer is left to end at the connection's own deadline. Never
  // from the callback.
  void Stop();
  // Until the watcher ended by itself (a failure with no retry) or was stopped.
  void WaitUntilEnded();

 private:
  struct Shared;
  std::shared_ptr<Shared> m_shared;
};

}  // namespace qx
