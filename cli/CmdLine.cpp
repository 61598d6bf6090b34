// qxprog line: every station of the line as the records database knows it,
// one row each, redrawn when a station announces a change (and each second,
// so that a station that fell silent shows); --json for a snapshot, with
// --follow a stream of the stations as they change.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>

#include "cli/Command.h"
#include "common/TerminalText.h"
#include "production/FailureKind.h"
#include "production/RecordsForwarding.h"
#include "records/IsoUtc.h"
#include "records/LineWatcher.h"

namespace qx::cli {
namespace {

constexpr auto kConnectTimeout = std::chrono::seconds(10);
constexpr auto kRedraw = std::chrono::seconds(1);

// Filled by the parser and then read by both Snapshot and Follow. silentAfter is the limit handed
// to each IsSilent call, so text, colour and JSON agree on who is silent.
struct LineArgs {
  std::string url;
  bool json = false;
  bool follow = false;
  double silentAfter = 30;  // seconds without a heartbeat
};

// Follow compares the dumped text of this object to find out whether a station changed, so every
// field added here also takes part in that decision. silent is worked out anew at each call, which
// is how a station that merely stops reporting becomes a change.
nlohmann::ordered_json StationJson(const StationRow& row, double silentAfter) {
  const StationState& s = row.state;
  return {{"host", s.host},
          {"station", s.station},
          {"job_name", s.jobName},
          {"job_sha256", s.jobSha256},
          {"job_version", s.jobVersion},
          {"state", s.state},
          {"burning", s.burning},
          {"passed", s.passed},
          {"failed", s.failed},
          {"last_failure", s.lastFailure},
          {"last_action", s.lastAction},
          {"started_at", IsoUtc(s.startedAt)},
          {"changed_at", IsoUtc(s.changedAt)},
          {"heartbeat", IsoUtc(row.heartbeat)},
          {"silent", IsSilent(row, silentAfter)}};
}

// Without an indent the output has no line breaks, so in the stream each event is one line. Bytes
// that are not UTF-8 are replaced, because dump would otherwise throw on them.
std::string Dump(const nlohmann::ordered_json& json) {
  return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// "burning 3", "waiting", and "silent" over all when the heartbeat stopped.
std::string StateText(const StationRow& row, double silentAfter) {
  // Silence is tested before the state, since the last state reported says nothing about a station
  // no longer heard. The cast drops the fraction: 45.9 seconds shows as silent 45 s.
  if (IsSilent(row, silentAfter)) return "silent " + std::to_string(static_cast<long>(row.silentSeconds)) + " s";
  if (row.state.state == "burning") return "burning " + std::to_string(row.state.burning);
  return row.state.state == "waiting" ? "waiting for boards" : row.state.state;
}

// Tests silence first, as StateText does, so that colour and words match. An empty result means no
// colour, and Draw then leaves out the reset code as well.
const char* StateColour(const StationRow& row, double silentAfter) {
  if (IsSilent(row, silentAfter)) return "\x1b[35m";  // magenta
  if (row.state.state == "refused") return "\x1b[31m";
  if (row.state.state == "stopped" || row.state.state == "stopping") return "\x1b[33m";
  if (row.state.state == "burning") return "\x1b[32m";
  return "";
}

// The last failure and its action in the operator's words; a key without words as it is.
std::string FailureWords(const StationState& s) {
  // An empty text means the key has no words, and the key itself is then shown in the brackets.
  // Without a last action the brackets are left out.
  const std::string action = ActionText(s.lastAction);
  return FailureText(s.lastFailure) +
         (s.lastAction.empty() ? "" : " (" + (action.empty() ? s.lastAction : action) + ")");
}

void Draw(const std::vector<StationRow>& rows, double silentAfter, bool colour) {
  // The codes move the cursor home and clear the screen. They are the start of one string that
  // holds the whole table and is written at once, so that a redraw does not show half a table.
  std::string screen = colour ? "\x1b[H\x1b[2J" : "";
  char line[512];
  std::snprintf(line, sizeof line, "%-16s %-14s %-20s %-20s %7s %7s  %s\n", "host", "station", "job", "state",
                "passed", "failed", "last failure");
  screen += line;
  for (const auto& row : rows) {
    // Every text of a row is the station's own, and a station's name may hold anything.
    const auto& s = row.state;
    const std::string host = TerminalText(s.host), station = TerminalText(s.station);
    const std::string job = s.jobName.empty() ? "-" : TerminalText(s.jobName);
    const std::string state = TerminalText(StateText(row, silentAfter)), failure = TerminalText(FailureWords(s));
    const char* on = colour ? StateColour(row, silentAfter) : "";
    // Each text column is padded to its width and cut there, so a host of 20 bytes shows its first
    // 16 and the columns stay in line. The colour codes have their own %s outside the padded
    // field; inside it they would use up its width.
    std::snprintf(line, sizeof line, "%-16.16s %-14.14s %-20.20s %s%-20.20s%s %7d %7d  %s\n", host.c_str(),
                  station.c_str(), job.c_str(), on, state.c_str(), *on ? "\x1b[0m" : "", s.passed, s.failed,
                  failure.c_str());
    screen += line;
  }
  // The header alone could be taken for a failure, so an empty table says why it is empty.
  if (rows.empty()) screen += "(no station has reported to this database)\n";
  std::cout << screen << std::flush;
}

int Failed(const std::string& label, const DbError& error) {
  std::cerr << "qxprog: records database " << label << ": " << error.message << std::endl;
  return kExitFailed;
}

// Reads the stations once and ends. The connection and the read report through the same failure,
// and the short circuit keeps ReadStations from using a null connection.
int Snapshot(const std::string& url, const LineArgs& args, const std::string& label) {
  DbError failure;
  std::vector<StationRow> rows;
  auto db = RecordsDb::Connect(url, kConnectTimeout, failure);
  if (!db || !ReadStations(*db, rows, failure)) return Failed(label, failure);
  auto stations = nlohmann::ordered_json::array();
  for (const auto& row : rows) stations.push_back(StationJson(row, args.silentAfter));
  std::cout << Dump({{"stations", stations}}) << std::endl;
  return kExitOk;
}

// Redrawn on each notification and each second, until the database fails.
int Follow(const std::string& url, const LineArgs& args, const std::string& label) {
  // Colour also decides whether the screen is cleared: output to a pipe or file gets no escape
  // codes, and each table follows the one before.
  const bool colour = !args.json && ::isatty(STDOUT_FILENO);
  std::map<std::string, std::string> shown;  // each station as last printed
  bool first = true;
  DbError failure;
  // The callback holds references to the locals above. They are declared before the watcher so
  // that they are destroyed after it; moving one below it would break that.
  LineWatcher watcher({url, kRedraw, kConnectTimeout, std::chrono::milliseconds(0)}, [&](const LineReading& reading) {
    // A reading without a connection carries the reason, which is kept for the message after the
    // wait.
    if (!reading.connected) {
      failure = reading.error;
      return;
    }
    if (!args.json) {
      Draw(reading.stations, args.silentAfter, colour);
    } else {
      // The first reading goes out as one line event with every station, so that a reader of the
      // stream starts from a full picture.
      if (first) {
        auto stations = nlohmann::ordered_json::array();
        for (const auto& row : reading.stations) stations.push_back(StationJson(row, args.silentAfter));
        std::cout << Dump({{"event", "line"}, {"stations", stations}}) << std::endl;
      }
      for (const auto& row : reading.stations) {
        auto station = StationJson(row, args.silentAfter);
        std::string& last = shown[row.state.host + "/" + row.state.station];
        const std::string now = Dump(station);
        // On the first reading the text is just remembered, as the line event has already told it.
        // A station that appears later finds an empty text in the map, which differs from its own,
        // and so is printed.
        if (last != now && !first) std::cout << Dump({{"event", "station"}, {"station", station}}) << std::endl;
        last = now;
      }
    }
    // Cleared after the loop over the stations, because that loop still needs to know that this
    // was the first reading.
    first = false;
  });
  // failure is read once the watcher has ended. There is no successful end to following, so the
  // command then returns kExitFailed.
  watcher.WaitUntilEnded();
  return Failed(label, failure);
}

int Line(const LineArgs& args) {
  std::string url = args.url;
  // The option wins over the environment, and a variable set to an empty text counts as not set.
  if (url.empty()) {
    const char* fromEnvironment = std::getenv("QX_RECORDS_DB");
    if (!fromEnvironment || !*fromEnvironment)
      return UsageError("line", "name the records database: --records-db URL or QX_RECORDS_DB");
    url = fromEnvironment;
  }
  if (args.follow && !args.json) return UsageError("line", "--follow streams JSON: give --json too");
  std::string error;
  // The URL is checked before any connection is tried. The error loses its quoted parts before it
  // is printed, so that a piece of the URL quoted there does not reach the terminal.
  if (!CheckRecordsDbUrl(url, error)) {
    std::cerr << "qxprog: " << WithoutQuotedParts(error) << std::endl;
    return kExitFailed;
  }
  const std::string label = RecordsDbLabel(url);
  // --json alone takes the snapshot. --json with --follow streams events, and neither of them
  // draws the table; both of these run in Follow.
  return args.json && !args.follow ? Snapshot(url, args, label) : Follow(url, args, label);
}

CommandRun DefineLine(CLI::App& command) {
  auto args = std::make_shared<LineArgs>();
  command.add_option("--records-db", args->url, "the PostgreSQL records database (a libpq URI or key=value string)")
      ->type_name("URL");
  command.add_flag("--json", args->json, "print the stations as one JSON object and end");
  command.add_flag("--follow", args->follow, "with --json: then one JSON line for each station as it changes");
  // The default of 30 stands in LineArgs and again in this help text, so change the two together.
  // The check refuses zero and negative limits while parsing.
  command.add_option("--silent-after", args->silentAfter, "show a station as silent after this many seconds without "
                                                          "a heartbeat (default 30)")
      ->type_name("SECONDS")
      ->check(CLI::PositiveNumber);
  return [args](const GlobalOptions&) { return Line(*args); };
}

const bool kRegistered = RegisterCommand(
    {"line",
     "every station of the line live from the records database (QX_RECORDS_DB): its job, state, counts, last "
     "failure, and silent ones",
     DefineLine});

}  // namespace
}  // namespace qx::cli
