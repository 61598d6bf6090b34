#include "cli/ProductionRun.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "cli/ProductionOutput.h"
#include "cli/RecordsDbRun.h"
#include "cli/Session.h"
#include "cli/StationStart.h"
#include "production/InputFiles.h"
#include "production/JobFile.h"
#include "production/RecordLog.h"
#include "production/StationReporter.h"

namespace qx::cli {
namespace {

// SIGINT or SIGTERM: no new boards, the running ones finish. A SIGINT after
// the run has taken the first one is the operator insisting: the run ends at
// once. (A signal sent twice in a row by one sender, as `timeout` does, is one.)
volatile std::sig_atomic_t g_stopRequested = 0;
volatile std::sig_atomic_t g_stopTaken = 0;
volatile std::sig_atomic_t g_abandonRequested = 0;

void OnStopSignal(int signal) {
  g_stopRequested = 1;
  if (signal == SIGINT && g_stopTaken) g_abandonRequested = 1;
  std::signal(signal, OnStopSignal);  // where handlers are reset after each call
}

void CatchSignals() {
  g_stopRequested = 0;
  g_stopTaken = 0;
  g_abandonRequested = 0;
  std::signal(SIGINT, OnStopSignal);
  std::signal(SIGTERM, OnStopSignal);
#ifdef SIGPIPE
  // A line controller that stops reading the events must not end the burns:
  // events then go nowhere and the records are still written.
  std::signal(SIGPIPE, SIG_IGN);
#endif
  // A records file that hits its size limit must fail the write, not end the process.
#ifdef SIGXFSZ
  std::signal(SIGXFSZ, SIG_IGN);
#endif
}

std::string Names(const std::vector<BoardIdentity>& boards) {
  std::string names;
  for (const auto& board : boards) names += (names.empty() ? "" : ", ") + board.name;
  return names;
}

// The second signal: what is running is left as it is, nothing half-written stays behind.
[[noreturn]] void Abandon(Station& station, RecordLog& records) {
  const auto running = station.RunningBoards();
  records.Seal();
  ImageSnapshot::RemoveAllCopies();
  const std::string line = "qxprog: interrupted again: " +
                           (running.empty() ? std::string("ending at once")
                                            : "abandoning the burns of " + Names(running) +
                                                  " unfinished and without records") +
                           "\n";
  // Straight to the descriptor: the output's lock may be held by a board blocked on a full pipe.
  [[maybe_unused]] const auto written = ::write(STDERR_FILENO, line.data(), static_cast<unsigned>(line.size()));
  std::_Exit(128 + SIGINT);
}

// Until every board has ended, or at once on a second SIGINT.
void WaitForBoards(Station& station, RecordLog& records, ProductionOutput& output) {
  while (!station.Finished()) {
    if (g_abandonRequested) Abandon(station, records);
    if (g_stopRequested && !g_stopTaken) {
      station.Stop();
      g_stopTaken = 1;
      const auto running = station.RunningBoards();
      if (!running.empty())
        output.Note("stopping: no new boards; the running burns of " + Names(running) +
                    " finish (SIGINT again abandons them)");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// The boards --device names (with --all and no --device, every board present;
// without --all the one board the single-board commands would take).
bool ChooseBatch(Session& session, Station& station, bool all, const GlobalOptions& global,
                 std::vector<BoardIdentity>& boards, std::string& error) {
  std::optional<int> index;
  const auto listed = session.FindBoards(index, error);
  if (listed.empty()) {
    error = "USB BB device not found!";
    return false;
  }
  if (!all) {
    if (!index) return false;
    boards.push_back(station.Identify(listed[static_cast<std::size_t>(*index)].path));
    return true;
  }
  std::vector<int> chosen;
  for (const auto& selector : global.devices) {
    const auto picked = ChooseBoard(listed, selector, error);
    if (!picked) return false;
    if (std::find(chosen.begin(), chosen.end(), *picked) == chosen.end()) chosen.push_back(*picked);
  }
  if (global.devices.empty())
    for (const auto& board : listed) chosen.push_back(board.index);
  for (const int i : chosen) boards.push_back(station.Identify(listed[static_cast<std::size_t>(i)].path));
  return true;
}

constexpr const char* kUsageMark = "usage: ";
std::string UsageText(const std::string& message) { return kUsageMark + message; }

// The job file's fixed settings in place of the options; every file checked before any board.
bool TakeJobFile(ProductionArgs& args, ProductionOutput& output, BurnJob& job, std::string& error) {
  const auto file = LoadJobFile(args.jobFile, error);
  if (!file) return false;
  if (!file->records.empty() && !args.records.empty()) {
    error = UsageText("--records: the job names its records journal, " + file->records);
    return false;
  }
  const auto mismatches = CheckJobFiles(*file);
  for (const auto& mismatch : mismatches) output.Note(mismatch.problem);
  if (!mismatches.empty()) {
    error = args.jobFile + ": refused, its files do not match the job";
    return false;
  }
  if (!MakeBurnJob(*file, job, error)) return false;
  if (args.records.empty()) args.records = JobRecordsPath(*file);
  if (!file->ports.empty()) args.stationOptions.ports = file->ports;
  if (!file->database.empty()) {
    if (!args.recordsDb.empty() && args.recordsDb != file->database) {
      error = UsageText("--records-db: the job names its records database");
      return false;
    }
    args.recordsDb = file->database;
  }
  output.SetJob(file->name, file->sha256);
  return true;
}

// Every file is read and checked before the records file is opened and any board touched.
bool TakeFiles(const ProductionArgs& args, BurnJob& job, std::string& error) {
  if (!args.firmwareFile.empty()) {
    if (!CheckReadable(args.firmwareFile, error)) return false;
    if (!(job.firmware = ImageSnapshot::Take(args.firmwareFile, error))) {
      error = WithShownName(error, args.firmwareFile);
      return false;
    }
    if (!CheckFirmwareLoads(*job.firmware, error)) return false;
  }
  if (args.osd && !(job.osdData = OsdSnapshot::Take(*args.osd, error))) return false;
  job.options = args.options;
  job.osd = args.osd;
  return true;
}

bool PrepareJob(ProductionArgs& args, const GlobalOptions& global, ProductionOutput& output, RecordLog& records,
                BurnJob& job, std::string& error) {
  if (!(args.jobFile.empty() ? TakeFiles(args, job, error) : TakeJobFile(args, output, job, error))) return false;
  if (args.records.empty() && !args.recordsDb.empty()) args.records = DefaultJournalPath();
  if (!args.records.empty() && !records.Open(args.records, error)) return false;
  job.records = args.records.empty() ? nullptr : &records;
  job.traceBase = global.trace;
  return true;
}

// A 24-bit address typed as on the page: 5 or 6 hexadecimal digits, no prefix.
// The page reads shorter texts by a rule no script expects (1234 is 0x123434).
std::string CheckAddressText(const std::string& text) {
  const bool ok = (text.size() == 5 || text.size() == 6) &&
                  std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
  return ok ? "" : "needs 5 or 6 hexadecimal digits without prefix, got \"" + text + "\"";
}

}  // namespace

void AddProductionOptions(CLI::App& command, ProductionArgs& args) {
  command.add_option("--records", args.records, "append one JSON line per board to FILE (JSON Lines)")
      ->type_name("FILE")
      ->check([](const std::string& file) { return file.empty() ? "needs a file name, got \"\"" : ""; });
  command
      .add_option("--records-db", args.recordsDb,
                  "also forward every record to this PostgreSQL database (a libpq URI or key=value string; "
                  "keep the password in ~/.pgpass or a service file); the journal is --records or "
                  "records.jsonl in the program's data folder")
      ->type_name("URL")
      ->envname("QX_RECORDS_DB");
  command.add_flag("--json", args.json, "print newline-delimited JSON events instead of rows");
}

void AddOsdOptions(CLI::App& command, OsdFiles& files, bool required) {
  constexpr std::array<const char*, 3> kNames = {"color", "cmd", "font"};
  constexpr std::array<const char*, 3> kWhat = {"colour table", "command table", "font"};
  // One spelling on every command (--osd-color); the short one stays as an alias.
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    const std::string name = std::string("--osd-") + kNames[i] + ",--" + kNames[i];
    auto* file = command.add_option(name, files.files[i], std::string("the OSD ") + kWhat[i] + " file")
                     ->type_name("FILE");
    if (required) file->required();
  }
  for (std::size_t i = 0; i < kNames.size(); ++i)
    command
        .add_option(std::string("--osd-") + kNames[i] + "-addr,--" + kNames[i] + "-addr", files.addresses[i],
                    std::string("start address of the ") + kWhat[i] + " (hexadecimal, default " +
                        files.addresses[i] + ")")
        ->type_name("HEX")
        ->check(CheckAddressText);
}

void AddJobOption(CLI::App& command, ProductionArgs& args) {
  command.add_option("--job", args.jobFile, "burn what the job file (.qxjob) fixes; its files are checked first")
      ->type_name("FILE");
}

std::string OptionAgainstJob(const CLI::App& command, const std::vector<std::string>& fixed) {
  if (command.count("--job") == 0) return {};
  for (const auto& name : fixed)
    if (command.count(name) > 0) return name;
  return {};
}

static std::unique_ptr<StationReporter> LineStateOf(const ProductionArgs& args, const BurnJob& job,
                                                    ProductionOutput& output) {
  StationState state;
  state.host = HostName();
  state.station = StationName(args.stationName);
  state.jobName = job.jobName;
  state.jobSha256 = job.jobSha256;
  return std::make_unique<StationReporter>(StationReporterOptions{args.recordsDb}, state, output);
}

int RunProduction(ProductionArgs args, const GlobalOptions& global) {
  CatchSignals();
  ProductionOutput output(ProductionOutput::StyleFor(args.json));
  // Each board's trace is a file of its own; the session keeps none.
  GlobalOptions sessionOptions = global;
  sessionOptions.trace.clear();
  sessionOptions.traceFile = nullptr;
  auto session = Session::Create(sessionOptions);
  if (!session) return kExitFailed;
  RecordLog records;
  BurnJob job;
  std::string error;
  if (!PrepareJob(args, global, output, records, job, error)) {
    if (error.rfind(kUsageMark, 0) == 0)
      return UsageError(args.station ? "station" : "burn", error.substr(std::string(kUsageMark).size()));
    if (args.station && !args.recordsDb.empty()) LineStateOf(args, job, output)->Finish("refused");
    output.Note(error);
    return kExitFailed;
  }
  if (args.station) ReportStationStart(args.json, args, job);
  WarnAboutImage(args.json, job);
  DatabaseForwarding forwarding;
  if (!args.recordsDb.empty() && !forwarding.Begin(args.recordsDb, args.records, records, output, error)) {
    output.Note(error);
    return kExitFailed;
  }
  // A station with a database keeps its row there for the line view; it outlives the station's boards.
  const auto lineState = args.station && !args.recordsDb.empty() ? LineStateOf(args, job, output) : nullptr;
  Station station(session->BackendPtr(), std::move(job),
                  lineState ? static_cast<IProductionEvents&>(*lineState) : output);
  if (args.station) {
    if (!g_stopRequested) station.StartStation(args.stationOptions);
    if (lineState) lineState->SetState("waiting");
    if (const auto note = PortFilterNote(args.stationOptions.ports, station.PresentBoards()); !note.empty())
      output.Note(note);
  } else {
    std::vector<BoardIdentity> boards;
    if (!ChooseBatch(*session, station, args.all, global, boards, error)) {
      output.Note(error);
      return kExitFailed;
    }
    if (!g_stopRequested) station.RunBatch(boards);
  }
  WaitForBoards(station, records, output);
  if (lineState) lineState->SetState("stopping");
  forwarding.End();
  const StationTally tally = station.Tally();
  const auto& count = args.stationOptions.count;
  const bool countReached = !args.station || !count || tally.boards >= *count;
  output.Summary(tally, args.station ? count : std::nullopt);
  return tally.failed == 0 && countReached && (args.station || tally.boards > 0) ? kExitOk : kExitFailed;
}

}  // namespace qx::cli
