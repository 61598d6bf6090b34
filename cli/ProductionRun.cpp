#include "cli/ProductionRun.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "cli/ProductionOutput.h"
#include "cli/Session.h"
#include "cli/StationStart.h"
#include "cli/StopSignals.h"
#include "production/ImageSnapshot.h"
#include "production/JobFile.h"
#include "production/ProductionRun.h"

namespace qx::cli {
namespace {

std::string Names(const std::vector<BoardIdentity>& boards) {
  std::string names;
  for (const auto& board : boards) names += (names.empty() ? "" : ", ") + board.name;
  return names;
}

// The run as the abandon may see it: published once it is prepared, taken back
// before it ends. The lock is never held while output is written.
struct AbandonView {
  std::mutex mutex;
  ProductionRun* run = nullptr;
};

// Standard error may be blocked too (a terminal paused with Ctrl-S): the
// message gets a moment, the exit does not wait for it.
void WriteWithin(const std::string& text, std::chrono::milliseconds patience) {
  auto written = std::make_shared<std::atomic<bool>>(false);
  std::thread([text, written] {
    [[maybe_unused]] const auto n = ::write(STDERR_FILENO, text.data(), static_cast<unsigned>(text.size()));
    *written = true;
  }).detach();
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (!*written && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// The second SIGINT: what is running is left as it is, nothing half-written
// stays behind. Runs on the signals' own thread; touches no output.
[[noreturn]] void Abandon(AbandonView& view) {
  std::optional<std::vector<BoardIdentity>> running;
  {
    std::lock_guard lock(view.mutex);
    if (view.run)
      running = view.run->Abandon();
    else
      ImageSnapshot::RemoveAllCopies();
  }
  const std::string what = !running                ? "abandoning the running burns unfinished and without records"
                           : running->empty()      ? "ending at once"
                                                   : "abandoning the burns of " + Names(*running) +
                                                    " unfinished and without records";
  WriteWithin("qxprog: interrupted again: " + what + "\n", std::chrono::milliseconds(300));
  std::_Exit(128 + SIGINT);
}

// Shows the run to the abandon until it ends.
class PublishedRun {
 public:
  PublishedRun(AbandonView& view, ProductionRun& run) : m_view(view) {
    std::lock_guard lock(m_view.mutex);
    m_view.run = &run;
  }
  ~PublishedRun() {
    std::lock_guard lock(m_view.mutex);
    m_view.run = nullptr;
  }
  PublishedRun(const PublishedRun&) = delete;
  PublishedRun& operator=(const PublishedRun&) = delete;

 private:
  AbandonView& m_view;
};

// What a second interrupt does; a service's stop control has none to follow.
std::string StopAgainText(const StopSignals& signals, const ProductionOutput& output) {
  if (signals.StopFromService()) return "";
  if (output.OnTerminal()) return " (press Ctrl-C again to abandon them unfinished, without records)";
  return " (SIGINT again abandons them)";
}

// Until every board has ended; a second SIGINT ends the process from the signals' thread.
void WaitForBoards(ProductionRun& run, StopSignals& signals, ProductionOutput& output) {
  bool stopTaken = false;
  // The last burn's end wakes the wait; the signals are asked between waits.
  while (!run.WaitFinished(std::chrono::milliseconds(50))) {
    if (signals.StopRequested() && !stopTaken) {
      run.Stop();
      signals.StopTaken();
      stopTaken = true;
      const auto running = run.RunningBoards();
      if (!running.empty())
        output.Note("stopping: no new boards; the running burns of " + Names(running) + " finish" +
                    StopAgainText(signals, output));
    }
  }
}

// The boards --device names (with --all and no --device, every board present;
// without --all the one board the single-board commands would take).
bool ChooseBatch(Session& session, ProductionRun& run, bool all, const GlobalOptions& global,
                 std::vector<BoardIdentity>& boards, std::string& error) {
  std::optional<int> index;
  const auto listed = session.FindBoards(index, error);
  if (listed.empty()) {
    error = "USB BB device not found!";
    return false;
  }
  if (!all) {
    if (!index) return false;
    boards.push_back(run.Identify(listed[static_cast<std::size_t>(*index)].path));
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
  for (const int i : chosen) boards.push_back(run.Identify(listed[static_cast<std::size_t>(i)].path));
  return true;
}

constexpr const char* kUsageMark = "usage: ";
std::string UsageText(const std::string& message) { return kUsageMark + message; }

// The job file in place of the options; what it fixes may not be given again differently.
bool TakeJobFile(ProductionArgs& args, ProductionRequest& request, std::string& error) {
  auto file = LoadJobFile(args.jobFile, error);
  if (!file) return false;
  if (!file->database.empty() && !args.recordsDb.empty() && args.recordsDb != file->database) {
    error = UsageText("--records-db: the job names its records database");
    return false;
  }
  if (!file->ports.empty()) args.stationOptions.ports = file->ports;
  request.job = std::move(*file);
  return true;
}

// The run prepared from the options or the job: every file checked, the journal open.
bool PrepareRun(ProductionArgs& args, const GlobalOptions& global, ProductionOutput& output, ProductionRun& run,
                std::string& error) {
  ProductionRequest request;
  // A station keeps its row in the database for the line view.
  if (args.station) request.stationName = args.stationName;
  request.database = args.recordsDb;
  if (!args.jobFile.empty() && !TakeJobFile(args, request, error)) {
    if (error.rfind(kUsageMark, 0) != 0) run.Refuse(request);
    return false;
  }
  request.firmwareFile = args.firmwareFile;
  request.options = args.options;
  request.osd = args.osd;
  request.records = args.records;
  request.traceBase = global.trace;
  if (!run.Prepare(request, error)) return false;
  args.records = run.RecordsPath();
  args.recordsDb = run.DatabaseUrl();
  if (request.job) output.SetJob(request.job->name, request.job->sha256);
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

int RunProduction(ProductionArgs args, const GlobalOptions& global) {
  AbandonView abandonView;
  // Before any thread starts: every thread of the run inherits the signals' handling.
  StopSignals signals([&abandonView] { Abandon(abandonView); });
  ProductionOutput output(ProductionOutput::StyleFor(args.json));
  // Each board's trace is a file of its own; the session keeps none.
  GlobalOptions sessionOptions = global;
  sessionOptions.trace.clear();
  sessionOptions.traceFile = nullptr;
  auto session = Session::Create(sessionOptions);
  if (!session) return kExitFailed;
  ProductionRun run(session->BackendPtr(), output);
  std::string error;
  if (!PrepareRun(args, global, output, run, error)) {
    if (error.rfind(kUsageMark, 0) == 0)
      return UsageError(args.station ? "station" : "burn", error.substr(std::string(kUsageMark).size()));
    output.Note(error);
    return kExitFailed;
  }
  std::optional<PublishedRun> published;
  published.emplace(abandonView, run);
  if (args.station) ReportStationStart(args.json, args, run.Job());
  WarnAboutImage(args.json, run.Job());
  if (!run.ForwardToDatabase(error)) {
    output.Note(error);
    return kExitFailed;
  }
  if (args.station) {
    if (!signals.StopRequested()) run.StartStation(args.stationOptions);
    if (const auto note = PortFilterNote(args.stationOptions.ports, run.PresentBoards()); !note.empty())
      output.Note(note);
  } else {
    std::vector<BoardIdentity> boards;
    if (!ChooseBatch(*session, run, args.all, global, boards, error)) {
      output.Note(error);
      return kExitFailed;
    }
    if (!signals.StopRequested()) run.RunBatch(boards);
  }
  WaitForBoards(run, signals, output);
  published.reset();
  const StationTally tally = run.End().tally;
  const auto& count = args.stationOptions.count;
  const bool countReached = !args.station || !count || tally.boards >= *count;
  output.Summary(tally, args.station ? count : std::nullopt);
  // A station without --count ends only when told to: it did what it was asked, and its
  // failed boards are in the records and the summary, not in the stop's status.
  const bool stationStopped = args.station && !count && signals.StopRequested();
  return stationStopped || (tally.failed == 0 && countReached && (args.station || tally.boards > 0)) ? kExitOk
                                                                                                  : kExitFailed;
}

}  // namespace qx::cli
