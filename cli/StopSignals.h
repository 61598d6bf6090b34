#pragma once
// SIGINT and SIGTERM during a production run. The first asks the run to stop
// taking boards; a SIGINT after that is the operator insisting, and the run is
// abandoned at once. The abandon runs where no lock of the output, the station
// or the records can hold it up: on a thread of its own that waits for the
// signals (POSIX), or on the thread the console's control event comes on
// (Windows). The main thread may meanwhile be stuck behind a board blocked on
// a full output pipe.
#include <functional>

namespace qx::cli {

class StopSignals {
 public:
  // `abandon` must not return, and must take no lock that may be held while
  // output is written. Only one instance lives at a time.
  explicit StopSignals(std::function<void()> abandon);
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // Whether a stop was asked for; the run acknowledges it with StopTaken().
  bool StopRequested() const;
  void StopTaken();
  // Whether the stop came from RequestStop(), where no second Ctrl-C can follow.
  bool StopFromService() const;
};

// What SIGTERM does, asked for by a Windows service's stop control (built on
// Windows only): the run takes no new board. Safe from any thread; a stop asked
// before the run set up its StopSignals is kept for it.
void RequestStop();

}  // namespace qx::cli
