#include "cli/ProductionRun.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <csignal>

#include "cli/ProductionOutput.h"
#include "cli/RecordsDbRun.h"
#include "cli/Session.h"
#include "production/RecordLog.h"

namespace qx::cli {
namespace {

volatile std::sig_atomic_t g_stopSignal = 0;

void OnStopSignal(int) { g_stopSignal = 1; }

void CatchStopSignals() {
  std::signal(SIGINT, OnStopSignal);
  std::signal(SIGTERM, OnStopSignal);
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

bool PrepareJob(const ProductionArgs& args, const GlobalOptions& global, RecordLog& records, BurnJob& job,
                std::string& error) {
  if (!args.firmwareFile.empty() && !(job.firmware = ImageSnapshot::Take(args.firmwareFile, error))) return false;
  if (!args.records.empty() && !records.Open(args.records, error)) return false;
  job.options = args.options;
  job.osd = args.osd;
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
      ->type_name("FILE");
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
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    const std::string option = std::string("--") + (required ? "" : "osd-") + kNames[i];
    auto* file = command.add_option(option, files.files[i], std::string("the OSD ") + kWhat[i] + " file")
                     ->type_name("FILE");
    if (required) file->required();
  }
  for (std::size_t i = 0; i < kNames.size(); ++i)
    command
        .add_option(std::string("--") + (required ? "" : "osd-") + kNames[i] + "-addr", files.addresses[i],
                    std::string("start address of the ") + kWhat[i] + " (hexadecimal, default " +
                        files.addresses[i] + ")")
        ->type_name("HEX")
        ->check(CheckAddressText);
}

int RunProduction(const ProductionArgs& given, const GlobalOptions& global) {
  ProductionArgs args = given;
  if (args.records.empty() && !args.recordsDb.empty()) args.records = DefaultJournalPath();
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
  if (!PrepareJob(args, global, records, job, error)) {
    output.Note(error);
    return kExitFailed;
  }
  DatabaseForwarding forwarding;
  if (!args.recordsDb.empty() && !forwarding.Begin(args.recordsDb, args.records, records, output, error)) {
    output.Note(error);
    return kExitFailed;
  }
  // A records file that hits its size limit must fail the write, not end the process.
#ifdef SIGXFSZ
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  Station station(session->BackendPtr(), std::move(job), output);
  if (args.station) {
    CatchStopSignals();
    station.StartStation(args.stationOptions);
  } else {
    std::vector<BoardIdentity> boards;
    if (!ChooseBatch(*session, station, args.all, global, boards, error)) {
      output.Note(error);
      return kExitFailed;
    }
    station.RunBatch(boards);
  }
  station.Wait([] { return g_stopSignal != 0; }, std::chrono::milliseconds(100));
  forwarding.End();
  const StationTally tally = station.Tally();
  output.Summary(tally);
  return tally.failed == 0 && (args.station || tally.boards > 0) ? kExitOk : kExitFailed;
}

}  // namespace qx::cli
