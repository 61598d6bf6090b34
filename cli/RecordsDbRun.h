#pragma once
// --records-db on a production run: the check before any board is touched,
// the forwarder behind the records journal, and what the run shows of it.
#include <memory>
#include <string>
#include <vector>

namespace qx {
class RecordForwarder;
class RecordLog;
}  // namespace qx

namespace qx::cli {

class ProductionOutput;

// The journal a run keeps when only a database is given: one per database
// (records-<12 hex digits naming the URL's database, host and user>.jsonl)
// in the program's data folder; records.jsonl there without a URL (the
// desktop program's records file).
std::string DefaultJournalPath(const std::string& url = {});
// Every records*.jsonl of the data folder: what a report reads by default.
std::vector<std::string> DefaultJournals();

// libpq's words about a URL it cannot parse quote pieces of the URL; the
// pieces may be a password, so they are left out.
std::string WithoutQuotedParts(const std::string& message);

class DatabaseForwarding {
 public:
  DatabaseForwarding();
  ~DatabaseForwarding();

  // A URL that cannot be parsed, or a server that refuses the credentials or
  // the database: false with `error`, and the run must not start. A server
  // that does not answer is said once and retried in the background.
  bool Begin(const std::string& url, const std::string& journal, RecordLog& records, ProductionOutput& output,
             std::string& error);
  // Forwards what it still can within a few seconds, then says how many
  // records wait in the journal for the next run.
  void End();

 private:
  RecordLog* m_records = nullptr;
  ProductionOutput* m_output = nullptr;
  std::string m_journal;
  std::unique_ptr<RecordForwarder> m_forwarder;
};

}  // namespace qx::cli
