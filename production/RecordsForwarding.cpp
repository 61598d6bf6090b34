/*
 * Picks the journal a run keeps and ties it to a background forwarder for one database. Begin
 * refuses a bad URL, a refused connection or a journal that belongs to another database, and sets
 * its members only after those checks, so End after a failed Begin returns nothing. From then on
 * each line the journal syncs wakes the forwarder. End unhooks the journal before it stops the
 * forwarder, because the hook holds a bare pointer to it.
 */
#include "production/RecordsForwarding.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "common/Sha256.h"
#include "platform/FileAccess.h"
#include "production/RecordLog.h"
#include "records/ForwardCursor.h"

namespace qx {
namespace {

constexpr auto kStartTimeout = std::chrono::seconds(5);

}  // namespace

std::string DefaultJournalPath(const std::string& url) {
#ifdef _WIN32
  const char* base = std::getenv("APPDATA");
  const std::filesystem::path data = base ? NativePath(base) : std::filesystem::path(".");
#else
  const char* xdg = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  // An XDG_DATA_HOME that is set but empty counts as unset; without HOME either, the working
  // directory is used.
  const std::filesystem::path data = xdg && *xdg ? std::filesystem::path(xdg)
                                     : home      ? std::filesystem::path(home) / ".local" / "share"
                                                 : std::filesystem::path(".");
#endif
  const auto folder = data / "QX USB Programmer";
  // A folder that cannot be made is not reported here: opening the journal in it fails and says
  // why.
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  if (url.empty()) return Utf8Path(folder / "records.jsonl");
  // A journal of its own for each database: one journal never goes to two.
  const std::string label = RecordsDbLabel(url);
  // The label is hashed, not the URL, so URLs with the same label share one journal.
  const std::string tag = Sha256Hex({reinterpret_cast<const std::uint8_t*>(label.data()), label.size()}).substr(0, 12);
  return Utf8Path(folder / ("records-" + tag + ".jsonl"));
}

std::vector<std::string> DefaultJournals() {
  const std::filesystem::path folder = NativePath(DefaultJournalPath()).parent_path();
  std::vector<std::string> journals;
  std::error_code failed;
  // A folder that cannot be opened gives an empty loop, and the default path below is returned
  // alone.
  for (const auto& entry : std::filesystem::directory_iterator(folder, failed)) {
    const std::string name = Utf8Path(entry.path().filename());
    if (name.rfind("records", 0) == 0 && name.size() > 6 && name.substr(name.size() - 6) == ".jsonl")
      journals.push_back(Utf8Path(entry.path()));
  }
  std::sort(journals.begin(), journals.end());
  if (journals.empty()) journals.push_back(DefaultJournalPath());
  return journals;
}

// Each quote mark flips between keeping and dropping: `bad "abc" here` becomes `bad "…" here`.
// After an unclosed quote the rest is dropped.
std::string WithoutQuotedParts(const std::string& message) {
  std::string shown;
  bool quoted = false;
  for (const char c : message) {
    if (c == '"') {
      shown += quoted ? "…\"" : "\"";
      quoted = !quoted;
    } else if (!quoted) {
      shown += c;
    }
  }
  return shown;
}

// m_records is set only between a successful Begin and End. The hook must go before the forwarder
// it points to, which is destroyed after this body.
RecordsForwarding::~RecordsForwarding() {
  if (m_records) m_records->SetAppendedHook(nullptr);
}

bool RecordsForwarding::Begin(const std::string& url, const std::string& journal, RecordLog& records,
                              RecordForwarder::ChangeHandler changed, RecordForwarder::NoteHandler note,
                              std::string& error, ConnectCancel* cancel) {
  if (!CheckRecordsDbUrl(url, error)) {
    error = WithoutQuotedParts(error);
    return false;
  }
  const char* fromEnvironment = std::getenv("QX_RECORDS_DB");
  if (RecordsDbUrlHasPassword(url) && !(fromEnvironment && url == fromEnvironment) && note)
    note("the records database password on the command line shows in the process list while the run "
         "lasts: keep it in the password file (~/.pgpass or PGPASSFILE) instead");
  DbError failure;
  auto db = RecordsDb::Connect(url, kStartTimeout, failure, cancel);
  // Looked at before the result, so a cancel that comes just as the connect succeeds still refuses
  // the run.
  if (cancel && cancel->Cancelled()) {
    error = "records database " + RecordsDbLabel(url) + ": the connect was cancelled";
    return false;
  }
  // Unreachable and Busy go on without a connection, and the forwarder starts with none; other
  // failures refuse the run.
  if (!db && failure.kind != DbFailure::Unreachable && failure.kind != DbFailure::Busy) {
    error = "records database " + RecordsDbLabel(url) + ": " + failure.message;
    return false;
  }
  ForwardCursor cursor;
  std::string ignored;
  // The comparison needs the id read from the connected database, so it is skipped without a
  // connection.
  if (db && LoadCursor(CursorPathFor(journal), cursor, ignored) == CursorLoad::Loaded &&
      CursorIsForAnother(cursor, db->DatabaseId(), RecordsDbLabel(url))) {
    error = "records database " + RecordsDbLabel(url) + ": " + journal + " is forwarded to another records " +
            "database (" + cursor.database + "); give this run a journal of its own with --records";
    return false;
  }
  m_records = &records;
  m_journal = journal;
  m_note = note;
  // Called before the forwarder exists, so this first report precedes its own and comes on the
  // caller's thread. The handler is moved away below.
  changed({db ? DbState::Connected
           : failure.kind == DbFailure::Busy ? DbState::Waiting
                                             : DbState::Unreachable,
           0, failure.message},
          true);
  ForwarderSettings settings;
  settings.journal = journal;
  settings.url = url;
  m_forwarder = std::make_unique<RecordForwarder>(settings, std::move(changed), std::move(note));
  m_forwarder->Start(std::move(db), DbState::Unreachable);
  RecordForwarder* forwarder = m_forwarder.get();
  records.SetAppendedHook([forwarder] { forwarder->Wake(); });
  return true;
}

std::optional<ForwarderStatus> RecordsForwarding::End(std::chrono::milliseconds drain) {
  if (!m_forwarder) return std::nullopt;
  // Setting the hook takes the log's lock, under which the hook runs, so no Wake is still under
  // way once this returns.
  m_records->SetAppendedHook(nullptr);
  m_records = nullptr;
  m_forwarder->Stop(drain);
  // Read after Stop, so the count leaves out what the drain still forwarded.
  const ForwarderStatus status = m_forwarder->Status();
  m_forwarder.reset();
  const auto pending = status.pending;
  if (pending > 0 && m_note)
    m_note(std::to_string(pending) + (pending == 1 ? " record waits" : " records wait") + " in " + m_journal +
           " for the records database; the next run forwards them");
  return status;
}

}  // namespace qx
