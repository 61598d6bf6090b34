// qxprog report: boards, yield, pace and failures of a line, per host and in
// all, from records journals, the records database, or both (a record found
// in two places counts once).
#include <CLI/CLI.hpp>
#include <cstdlib>
#include <iostream>

#include "cli/Command.h"
#include "production/RecordsForwarding.h"
#include "records/JournalBatches.h"
#include "records/RecordsReport.h"

namespace qx::cli {
namespace {

constexpr auto kConnectTimeout = std::chrono::seconds(10);

struct ReportArgs {
  std::vector<std::string> journals;
  std::string url;
  std::string since, until, host;
  bool json = false;
};

bool AddFromDatabase(const std::string& url, const RecordQuery& query, ReportBuilder& report) {
  std::string error;
  if (!CheckRecordsDbUrl(url, error)) {
    std::cerr << "qxprog: " << WithoutQuotedParts(error) << std::endl;
    return false;
  }
  DbError failure;
  std::vector<std::string> lines;
  auto db = RecordsDb::Connect(url, kConnectTimeout, failure);
  if (!db || !db->Fetch(query, lines, failure)) {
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

int Report(const ReportArgs& args) {
  RecordQuery query;
  for (auto [text, bound] : {std::pair{&args.since, &query.since}, std::pair{&args.until, &query.until}}) {
    if (text->empty()) continue;
    *bound = ParseIsoTime(*text);
    if (!*bound) return UsageError("report", "a time is 2026-12-17 or 2026-12-17T08:00:00Z, got \"" + *text + "\"");
  }
  if (!args.host.empty()) query.host = args.host;
  std::string url = args.url;
  std::vector<std::string> journals = args.journals;
  if (url.empty() && journals.empty()) {
    const char* fromEnvironment = std::getenv("QX_RECORDS_DB");
    if (fromEnvironment && *fromEnvironment)
      url = fromEnvironment;
    else
      journals.push_back(DefaultJournalPath());
  }
  ReportBuilder report(query);
  for (const auto& journal : journals) {
    std::string error;
    const bool read = ReadJournalInBatches(
        journal, 1000,
        [&](std::vector<JournalRecord>& records) {
          for (const auto& record : records) report.Add(record);
          return true;
        },
        [&](const std::string& where) { report.AddUnparsed(where); }, error);
    if (!read) {
      std::cerr << "qxprog: " << error << std::endl;
      return kExitFailed;
    }
  }
  if (!url.empty() && !AddFromDatabase(url, query, report)) return kExitFailed;
  const RecordsReport figures = report.Finish();
  if (args.json)
    std::cout << ReportJson(figures).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << std::endl;
  else
    std::cout << ReportText(figures);
  return kExitOk;
}

CommandRun DefineReport(CLI::App& command) {
  auto args = std::make_shared<ReportArgs>();
  command.add_option("--records", args->journals, "a records journal (repeatable)")->type_name("FILE");
  command.add_option("--records-db", args->url, "the PostgreSQL records database (a libpq URI or key=value string)")
      ->type_name("URL");
  command.add_option("--since", args->since, "only records from this time on (2026-12-17 or 2026-12-17T08:00:00Z)")
      ->type_name("TIME");
  command.add_option("--until", args->until, "only records before this time")->type_name("TIME");
  command.add_option("--host", args->host, "only the records of this station")->type_name("NAME");
  command.add_flag("--json", args->json, "print the figures as one JSON object");
  return [args](const GlobalOptions&) { return Report(*args); };
}

const bool kRegistered = RegisterCommand(
    {"report",
     "boards, yield, boards per hour, burn times and failures by reason, per host and in all, from records journals "
     "or the records database (QX_RECORDS_DB, else the default journal, when neither is given)",
     DefineReport});

}  // namespace
}  // namespace qx::cli
