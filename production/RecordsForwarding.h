#pragma once
// The records journal forwarded to the records database while a production
// run lasts: the check before any board is touched, the forwarder woken by
// each record the journal takes, and the drain at the end.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "records/RecordForwarder.h"

namespace qx {

class RecordLog;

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

class RecordsForwarding {
 public:
  RecordsForwarding() = default;
  ~RecordsForwarding();  // unhooks the journal; the forwarder stops at once
  RecordsForwarding(const RecordsForwarding&) = delete;
  RecordsForwarding& operator=(const RecordsForwarding&) = delete;

  // A URL that cannot be parsed, or a server that refuses the credentials or
  // the database: false with `error`, nothing started. A server that does not
  // answer is reported through `changed` (as every later change is, from the
  // forwarder's thread) and retried in the background. `records` must outlive
  // End() or this object.
  // A journal whose cursor names another database is refused too: one journal
  // never goes to two databases. A connect given up through `cancel` is
  // false as well, with nothing started.
  bool Begin(const std::string& url, const std::string& journal, RecordLog& records,
             RecordForwarder::ChangeHandler changed, RecordForwarder::NoteHandler note, std::string& error,
             ConnectCancel* cancel = nullptr);
  // Forwards what it still can within `drain`, then says through the note
  // handler how many records wait in the journal for the next run. The
  // database's last status; none when Begin did not succeed.
  std::optional<ForwarderStatus> End(std::chrono::milliseconds drain);

 private:
  RecordLog* m_records = nullptr;
  std::string m_journal;
  RecordForwarder::NoteHandler m_note;
  std::unique_ptr<RecordForwarder> m_forwarder;
};

}  // namespace qx
