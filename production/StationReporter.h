#pragma once
// Keeps a station's own row in the records database up to date, for the line
// view: its job, its state, its counts and last failure, and a heartbeat. It
// sits between the station and its front end as the events pass by, and
// writes from a thread of its own, so that a database that is slow or away
// never holds up a burn; when the database comes back, the row catches up
// with the whole state at once.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "production/ProductionEvents.h"
#include "records/RecordsDb.h"
#include "records/StationState.h"

namespace qx {

struct StationReporterOptions {
  std::string url;  // the records database
  std::chrono::milliseconds heartbeat{std::chrono::seconds(10)};
  std::chrono::milliseconds retry{std::chrono::seconds(5)};  // after the database failed
  std::chrono::milliseconds connectTimeout{std::chrono::seconds(5)};
  // How long the last write ("stopped") may take when the reporter ends.
  std::chrono::milliseconds finalWrite{std::chrono::seconds(3)};
  // Told once when the database refuses the row for good (the role's rights).
  std::function<void(const std::string&)> note{};
};

// The station's name: `given` (--name), else QX_STATION_NAME (the systemd
// unit passes its instance), else the host's name.
std::string StationName(const std::string& given);
// The line view keys its rows by the name: a longer one is refused at the start.
inline constexpr std::size_t kLongestStationName = 200;  // bytes

class StationReporter : public IProductionEvents {
 public:
  // `initial` names the host, station and job; the row says "starting" until SetState.
  StationReporter(StationReporterOptions options, StationState initial, IProductionEvents& inner);
  ~StationReporter() override;  // writes "stopped" (within finalWrite) unless Finish said otherwise
  StationReporter(const StationReporter&) = delete;
  StationReporter& operator=(const StationReporter&) = delete;

  // "waiting", "stopping", "refused": burning boards make it "burning" by themselves,
  // except "stopping", which holds while they finish.
  void SetState(const std::string& state);
  // Writes `state` as the last word and ends the thread.
  void Finish(const std::string& state);
  // Finish without waiting: the last word is written on the reporter's thread,
  // which Finish or the destructor joins later.
  void FinishLater(const std::string& state);

  void BoardArrived(const BoardIdentity& board) override { m_inner.BoardArrived(board); }
  void BoardLeft(const BoardIdentity& board) override { m_inner.BoardLeft(board); }
  void BoardStarted(const BoardIdentity& board) override;
  void BoardProgress(const BoardIdentity& board, int percent) override { m_inner.BoardProgress(board, percent); }
  void BoardLog(const BoardIdentity& board, const std::string& line) override { m_inner.BoardLog(board, line); }
  void BoardHeld(const BoardIdentity& board, const std::string& why) override { m_inner.BoardHeld(board, why); }
  void BoardFinished(const BoardIdentity& board, const BoardRecord& record) override;

 private:
  void Changed(const std::function<void(StationState&)>& change);
  void Run();
  bool WriteNow(const StationState& state);

  StationReporterOptions m_options;
  IProductionEvents& m_inner;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  StationState m_state;
  std::string m_settled = "waiting";  // the state when no board burns
  bool m_dirty = true;
  bool m_finishing = false;
  std::unique_ptr<RecordsDb> m_db;  // the writer thread's alone
  bool m_toldRefused = false;       // the writer thread's alone
  std::thread m_thread;
};

}  // namespace qx
