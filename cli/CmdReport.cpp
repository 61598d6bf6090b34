// qxprog report: what a line manager asks of the records: yield first-pass
// and final, pace, failures by kind, per hour, station, job, slot and product,
// from records journals, the records database, or both (a record found in two
// places counts once). The database alone counts on the server.
#include <CLI/CLI.hpp>
#include <cstdlib>
#include <fstream>
#include <iostream>

#include "cli/Command.h"
#include "platform/AtomicWrite.h"
#include "production/RecordsForwarding.h"
#include "records/JournalBatches.h"
#include "records/RecordsReport.h"
#include "records/ReportHtml.h"
#include "records/ReportQuery.h"

namespace qx::cli {
namespace {

constexpr auto kConnectTimeout = std::chrono::seconds(10);

// Filled by the parser and left unchanged by Report, which works on copies where a default may
// take the place of an option. Empty texts mean not given.
struct ReportArgs {
  std::vector<std::string> journals;
  std::string url;
  std::string since, until, host, tz, html;
  bool json = false;
  bool csv = false;
};

// A null result has already been reported on stderr, so the caller just gives up. The URL is
// checked before the connection is tried, and its error is printed without the quoted parts.
std::unique_ptr<RecordsDb> ConnectForReport(const std::string& url) {
  std::string error;
  if (!CheckRecordsDbUrl(url, error)) {
    std::cerr << "qxprog: " << WithoutQuotedParts(error) << std::endl;
    return nullptr;
  }
  DbError failure;
  auto db = RecordsDb::Connect(url, kConnectTimeout, failure);
  if (!db) std::cerr << "qxprog: records database " << RecordsDbLabel(url) << ": " << failure.message << std::endl;
  return db;
}

// With journals beside it, the database's records join them one by one, so that none counts twice.
bool AddFromDatabase(RecordsDb& db, const std::string& url, const RecordQuery& query, ReportBuilder& report) {
  // A failed fetch ends the report, while a single record that cannot be parsed is handed to the
  // builder as unparsed and the rest still count. Its number starts at 1, so index 0 is called
  // database record 1.
  DbError failure;
  std::vector<std::string> lines;
  if (!db.Fetch(query, lines, failure)) {
    std::cerr << "qxprog: records database " << RecordsDbLabel(url) << ": " << failure.message << std::endl;
    return false;
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string why;
    if (auto record = ParseJournalLine(lines[i], why))
      report.Add(*record);
    else
      report.AddUnparsed("database record " + std::to_string(i + 1) + ": not a record (" + why + ")");
  }
  return true;
}

// Feeds one journal to the builder in batches. Lines that are not records are noted as unparsed
// and do not make this fail; false means the journal itself could not be read.
bool AddJournal(const std::string& journal, ReportBuilder& report) {
  std::string error;
  const bool read = ReadJournalInBatches(
      journal, 1000,
      [&](std::vector<JournalRecord>& records) {
        // Every record is added here, whatever its time or host. That is why Count gives the query
        // to the builder when it makes it.
        for (const auto& record : records) report.Add(record);
        return true;
      },
      [&](const std::string& where) { report.AddUnparsed(where); }, error);
  if (!read) std::cerr << "qxprog: " << error << std::endl;
  return read;
}

// Chooses how the figures are made and fills them on success. On false the reason is already on
// stderr and figures must not be used, which is why Report returns at once.
bool Count(const std::vector<std::string>& journals, const std::string& url, const RecordQuery& query,
           const ReportZone& zone, RecordsReport& figures) {
  std::unique_ptr<RecordsDb> db;
  // The assignment inside the condition is intended. Without a URL it is skipped, db stays null
  // and that is no error; with one, a null result ends the count.
  if (!url.empty() && !(db = ConnectForReport(url))) return false;
  // With journals present this way is closed, because the server cannot know which of its records
  // also stand in a journal.
  if (db && journals.empty()) {
    DbError failure;
    if (ReportFromDatabase(*db, query, zone, figures, failure)) return true;
    std::cerr << "qxprog: records database " << RecordsDbLabel(url) << ": " << failure.message << std::endl;
    return false;
  }
  // One builder takes the records of every source, since a record met twice can be recognised only
  // where both copies arrive. A source that cannot be read ends the report, so that no figures are
  // given from a part of the sources.
  ReportBuilder report(query, zone);
  for (const auto& journal : journals)
    if (!AddJournal(journal, report)) return false;
  if (db && !AddFromDatabase(*db, url, query, report)) return false;
  figures = report.Finish();
  return true;
}

int Report(const ReportArgs& args) {
  std::string zoneError;
  // The local zone is wrapped in an optional so that both branches have the same type. An empty
  // zone can therefore only come from a name that was not accepted, with the reason in zoneError.
  const auto zone = args.tz.empty() ? std::optional(ReportZone::Local()) : ReportZone::Named(args.tz, zoneError);
  if (!zone) return UsageError("report", zoneError);
  // The flags add up as numbers: both given make 2, while one or none passes.
  if (args.json + args.csv > 1) return UsageError("report", "--json and --csv are two forms of one report: give one");
  RecordQuery query;
  // Runs the same parsing for both bounds. The pairs hold pointers, so the result lands in query
  // itself although the list holds copies of the pairs. A text not given leaves its bound unset.
  for (auto [text, bound] : {std::pair{&args.since, &query.since}, std::pair{&args.until, &query.until}}) {
    if (text->empty()) continue;
    *bound = zone->ParseTime(*text);
    if (!*bound)
      return UsageError("report", "a time is 2026-12-17, 2026-12-17T08:00 (local), 2026-12-17T08:00Z or 2026-12-17T08:00+08:00, got \"" +
                                      *text + "\"");
  }
  if (!args.host.empty()) query.host = args.host;
  // Copied because the defaults below may fill them, while args is const.
  std::string url = args.url;
  std::vector<std::string> journals = args.journals;
  // The environment is asked only when the command line names no source at all. With --records
  // alone, QX_RECORDS_DB is ignored and the database does not join the report; with nothing set,
  // the default journals are read.
  if (url.empty() && journals.empty()) {
    const char* fromEnvironment = std::getenv("QX_RECORDS_DB");
    if (fromEnvironment && *fromEnvironment)
      url = fromEnvironment;
    else
      journals = DefaultJournals();
  }
  RecordsReport figures;
  if (!Count(journals, url, query, *zone, figures)) return kExitFailed;
  // The sources are set after Count because Finish there replaces figures as a whole, and names
  // set earlier would be lost. The database goes in by its label, so the URL does not end up in
  // the report.
  figures.sources = journals;
  if (!url.empty()) figures.sources.push_back("records database " + RecordsDbLabel(url));
  // The page is written before anything goes to stdout, so a failed write leaves no report there
  // beside a failing exit code. It comes in addition to the text, JSON or CSV form and does not
  // replace it.
  if (!args.html.empty()) {
    const std::string page = ReportHtml(figures);
    std::string error;
    if (!WriteFileAtomically(args.html, std::vector<std::uint8_t>(page.begin(), page.end()), error)) {
      std::cerr << "qxprog: cannot write " << args.html << ": " << error << std::endl;
      return kExitFailed;
    }
  }
  if (args.json)
    std::cout << ReportJson(figures).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << std::endl;
  else if (args.csv)
    std::cout << ReportCsv(figures);
  else
    std::cout << ReportText(figures);
  return kExitOk;
}

// The options live in a shared pointer because parsing fills them after this function has
// returned, and the returned function keeps them alive until Report reads them.
CommandRun DefineReport(CLI::App& command) {
  auto args = std::make_shared<ReportArgs>();
  command.add_option("--records", args->journals, "a records journal (repeatable)")->type_name("FILE");
  command.add_option("--records-db", args->url, "the PostgreSQL records database (a libpq URI or key=value string)")
      ->type_name("URL");
  command
      .add_option("--since", args->since,
                  "only records from this time on (2026-12-17, 2026-12-17T08:00 local, or with Z or +08:00)")
      ->type_name("TIME");
  command.add_option("--until", args->until, "only records before this time")->type_name("TIME");
  command.add_option("--host", args->host, "only the records of this station")->type_name("NAME");
  command.add_option("--tz", args->tz, "count hours and read times in this time zone (Europe/Berlin, UTC)")
      ->type_name("ZONE");
  command.add_flag("--json", args->json, "print the figures as one JSON object");
  command.add_flag("--csv", args->csv, "print the figures as CSV, one row per group");
  command.add_option("--html", args->html,
                     "also write the report as one self-contained HTML page with its charts (no network needed)")
      ->type_name("FILE");
  return [args](const GlobalOptions&) { return Report(*args); };
}

const bool kRegistered = RegisterCommand(
    {"report",
     "yield (first-pass and final), boards per hour, retries and failures by kind, per hour, station, job, slot and "
     "product, from records journals or the records database (QX_RECORDS_DB, else the default journal, when neither "
     "is given)",
     DefineReport});

}  // namespace
}  // namespace qx::cli
