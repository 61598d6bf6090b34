#pragma once
// One production run, whichever front end drives it: `qxprog burn --all`,
// `osd --all` and `station`, or the desktop program's production page. It
// prepares what is burnt (a job file, or named files and options), opens the
// records journal, forwards the journal to the records database, runs the
// boards as a batch or as a station, and stops. The front ends choose the
// options, present the events and catch the signals; nothing more.
//
// Contract, in the order a front end calls it:
//   Prepare            once; every file is read and checked and the journal
//                      opened before any board is touched. False: the run
//                      must not start, `error` says why (and for a job whose
//                      files do not match, each mismatch was a RunNote first).
//   ForwardToDatabase  once, after Prepare; nothing to do without a database.
//                      False: the URL cannot be parsed or the server refuses
//                      the credentials or the database, or the connect was
//                      cancelled, and the run must not start. A server that
//                      does not answer is not a failure: it is said
//                      (DatabaseChanged) and retried in the background.
//   CancelConnect      from any thread, while ForwardToDatabase runs on
//                      another: gives its connect up soon (it returns false).
//   StartStation or RunBatch, once; then OnHotplug, Stop, Finished as needed.
//   End                once the front end has seen Finished() (or to end
//                      early: it stops and waits for the running burns). It
//                      drains what it can to the database and gives the summary.
//                      A station's row says "stopped" last, which may wait on
//                      the database too. A run whose boards never started
//                      removes the journal Prepare made, if it is still empty.
//   Abandon            only on the way out of the process: what is running is
//                      left, the journal takes no more lines, and no private
//                      copy of an input file stays behind. It may come from
//                      another thread (a signal's), while the front end's
//                      thread is stuck, so it takes no lock that output may hold.
// Every other call comes from one thread at a time: the front end's, or a
// worker it hands the run to for the calls that wait on the database
// (ForwardToDatabase, End). The events come from the boards' threads, the
// hot-plug thread, the forwarder's thread and that worker too.
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "production/BurnJob.h"
#include "production/JobFile.h"
#include "production/ProductionEvents.h"
#include "production/Station.h"
#include "records/RecordForwarder.h"
#include "usb/UsbBackend.h"

namespace qx {

class RecordLog;
class RecordsForwarding;
class StationReporter;

// What a run tells its front end beyond each board's events. The calls may
// come from any of the run's threads; an implementation guards its own state.
class IProductionRunEvents : public IProductionEvents {
 public:
  // A message of the run itself (no board): a job's file that does not match,
  // a journal line the forwarder skipped, records left waiting at the end.
  virtual void RunNote(const std::string& text) { (void)text; }
  // The records database's state or its count of waiting records changed
  // (`stateChanged` tells which); the first call comes from ForwardToDatabase.
  virtual void DatabaseChanged(const ForwarderStatus& status, bool stateChanged) { (void)status, (void)stateChanged; }
};

// What to burn and where its records go, as the front end was told.
struct ProductionRequest {
  // A job fixes what is burnt, its journal and its database; without one the
  // files and options below are burnt. A job not saved (empty path) is no job file:
  // its boards' records name no job.
  std::optional<JobFile> job;
  std::string firmwareFile;  // empty: no firmware step
  FirmwareOptions options;
  std::optional<OsdFiles> osd;
  // The journal; the job's own wins. Empty with a database: DefaultJournalPath().
  // Empty without one: no records.
  std::string records;
  // The records database's URL; the job's own wins. Empty: none.
  std::string database;
  // Each board's trace file's base (BurnJob::traceBase); empty: none.
  std::string traceBase;
  // Each board's clock for the protocol waits; empty: the system clock.
  std::function<std::unique_ptr<IClock>()> makeClock;
  // How long End forwards what the journal still holds while the database answers.
  std::chrono::milliseconds databaseDrain{10000};
  // Set for a station: with a database it keeps its row there for the line
  // view, under StationName(*stationName), from ForwardToDatabase to End;
  // a station whose request is refused says so in the row.
  std::optional<std::string> stationName;
};

struct ProductionSummary {
  StationTally tally;
  std::optional<ForwarderStatus> database;  // as it was left; none without a database
};

class ProductionRun {
 public:
  ProductionRun(std::shared_ptr<IUsbBackend> backend, IProductionRunEvents& events);
  ~ProductionRun();  // End() unless it was called
  ProductionRun(const ProductionRun&) = delete;
  ProductionRun& operator=(const ProductionRun&) = delete;

  bool Prepare(const ProductionRequest& request, std::string& error);
  // For a request refused before Prepare could take it (its job file did not
  // load): a station's row says "refused". Prepare does this itself when it fails.
  // Neither waits on the database: End (or the destructor) does.
  void Refuse(const ProductionRequest& request);
  // The files of the job that did not match at Prepare; empty otherwise.
  const std::vector<JobMismatch>& Mismatches() const { return m_mismatches; }
  // What Prepare made: the job as every board receives it, and where its records go.
  const BurnJob& Job() const { return m_job; }
  const std::string& RecordsPath() const { return m_recordsPath; }
  const std::string& DatabaseUrl() const { return m_databaseUrl; }

  bool ForwardToDatabase(std::string& error);
  void CancelConnect() { m_connectCancel.Cancel(); }

  void StartStation(const StationOptions& options);
  void RunBatch(const std::vector<BoardIdentity>& boards);
  // A board as the device list names it; the boards present now.
  BoardIdentity Identify(const std::string& path);
  std::vector<BoardIdentity> PresentBoards();
  // A plug or unplug, for a front end that keeps the backend's hot-plug handler.
  void OnHotplug(HotplugEvent event, const std::string& path);
  // Burns a board held as a re-burn, the operator allowing it (Station::AllowReburn).
  bool AllowReburn(const std::string& path);
  // Takes no new boards; running burns go on to their end.
  void Stop();
  bool Finished();
  // Finished(), waiting for it at most `upTo`.
  bool WaitFinished(std::chrono::milliseconds upTo);
  std::vector<BoardIdentity> RunningBoards();
  StationTally Tally();

  ProductionSummary End();
  // Returns the boards whose burns are left unfinished; none when the station
  // was too busy to be asked without waiting.
  std::optional<std::vector<BoardIdentity>> Abandon();

 private:
  bool TakeJob(const JobFile& file, std::string& error);
  bool TakeFiles(const ProductionRequest& request, std::string& error);
  Station& Boards();
  // The station's row, starting; none for a batch or without a database.
  void StartReporting();
  void ReportState(const std::string& state);

  std::shared_ptr<IUsbBackend> m_backend;
  IProductionRunEvents& m_events;
  BurnJob m_job;
  std::vector<JobMismatch> m_mismatches;
  std::string m_recordsPath;
  std::string m_databaseUrl;
  std::chrono::milliseconds m_databaseDrain{10000};
  std::optional<std::string> m_stationName;
  ConnectCancel m_connectCancel;
  bool m_ended = false;
  bool m_started = false;  // StartStation or RunBatch was called: the start was accepted
  // Declared in the order they are made; the station goes first, then the
  // station's row it reports to, the forwarder, and the journal it reads.
  std::unique_ptr<RecordLog> m_records;
  std::unique_ptr<RecordsForwarding> m_forwarding;
  std::unique_ptr<StationReporter> m_reporter;
  std::unique_ptr<Station> m_station;
  std::atomic<Station*> m_stationMade{nullptr};  // m_station as Abandon may see it from another thread
};

}  // namespace qx
