// qxprog records push: forwards a journal to the records database by hand (an
// offline PC's file, an old journal). A record already stored stays once, so
// pushing the same file again adds nothing.
#include <CLI/CLI.hpp>
#include <iostream>

#include "cli/Command.h"
#include "production/RecordsForwarding.h"
#include "records/JournalBatches.h"
#include "records/RecordsDb.h"

namespace qx::cli {
namespace {

constexpr auto kConnectTimeout = std::chrono::seconds(10);

struct PushArgs {
  std::string journal;
  std::string url;
};

// Checks the URL, connects, and then sends the journal batch by batch, so the file need not be
// held in memory as a whole. What was counted is printed at the end even when the push broke off.
int Push(const PushArgs& args) {
  std::string error;
  if (!CheckRecordsDbUrl(args.url, error)) {
    std::cerr << "qxprog: " << WithoutQuotedParts(error) << std::endl;
    return kExitFailed;
  }
  DbError failure;
  auto db = RecordsDb::Connect(args.url, kConnectTimeout, failure);
  if (!db) {
    std::cerr << "qxprog: records database " << RecordsDbLabel(args.url) << ": " << failure.message << std::endl;
    return kExitFailed;
  }
  // read grows after a successful insert, so it counts the records the database took and not those
  // of a batch that failed.
  std::size_t read = 0, added = 0, unparsed = 0;
  const bool ok = ReadJournalInBatches(
      args.journal, 1000,
      [&](std::vector<JournalRecord>& records) {
        std::size_t batchAdded = 0;
        // The reason stays in failure, apart from error, which belongs to reading the journal. The
        // two are reported separately below.
        if (!db->Insert(records, batchAdded, failure)) return false;
        read += records.size();
        added += batchAdded;
        return true;
      },
      [&](const std::string& where) {
        // A line that is not a record is named and counted, and the push carries on with the
        // others.
        ++unparsed;
        std::cerr << "qxprog: " << where << std::endl;
      },
      error);
  if (!ok) std::cerr << "qxprog: " << error << std::endl;
  if (failure.kind != DbFailure::None)
    std::cerr << "qxprog: records database " << RecordsDbLabel(args.url) << ": " << failure.message << std::endl;
  // The records not added were there before: 10 read and 7 new gives 3 already stored.
  std::cout << read << (read == 1 ? " record" : " records") << " read, " << added << " new, " << read - added
            << " already stored";
  if (unparsed) std::cout << "; " << unparsed << (unparsed == 1 ? " line is not a record" : " lines are not records");
  std::cout << std::endl;
  // Success needs the whole journal read, no database failure and no unparsed line. The good
  // records of a journal with one bad line are stored, yet the command returns kExitFailed.
  return ok && failure.kind == DbFailure::None && unparsed == 0 ? kExitOk : kExitFailed;
}

CommandRun DefineRecords(CLI::App& command) {
  auto args = std::make_shared<PushArgs>();
  command.require_subcommand(1);
  auto* push = command.add_subcommand("push", "forward a records journal to the records database; "
                                              "records already there are not stored again");
  push->add_option("JOURNAL", args->journal, "the records file (JSON Lines)")->required();
  // The environment variable also satisfies required(), so the option may be left out when it is
  // set.
  push->add_option("--records-db", args->url, "the PostgreSQL database (a libpq URI or key=value string)")
      ->type_name("URL")
      ->envname("QX_RECORDS_DB")
      ->required();
  return [args](const GlobalOptions&) { return Push(*args); };
}

const bool kRegistered =
    RegisterCommand({"records", "work with the records: push a journal to the records database", DefineRecords});

}  // namespace
}  // namespace qx::cli
