#pragma once
// --records-db on a production run: the check before any board is touched,
// the forwarder behind the records journal, and what the run shows of it.
#include <memory>
#include <string>

namespace qx {
class RecordForwarder;
class RecordLog;
}  // namespace qx

namespace qx::cli {

class ProductionOutput;

// The journal a run keeps when only a database is given: records.jsonl in the
// program's data folder (the desktop program's too).
std::string DefaultJournalPath();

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
