/*
 * Ties a production run to a records database by way of a journal file. Begin refuses a bad URL, a
 * refusing server or a journal that belongs to another database, and only then starts a forwarder.
 * From there the record log's appended hook wakes the forwarder, and its status comes back through
 * Show to the run's output. End unhooks, lets the forwarder drain for a bounded time and says what
 * is left; without a successful Begin it does nothing. The path helpers choose and find the
 * journals.
 */
#include "cli/RecordsDbRun.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "cli/ProductionOutput.h"
#include "common/Sha256.h"
#include "platform/FileAccess.h"
#include "production/RecordLog.h"
#include "records/RecordForwarder.h"

namespace qx::cli {
namespace {

constexpr auto kStartTimeout = std::chrono::seconds(5);
constexpr auto kDrainAtEnd = std::chrono::seconds(10);

std::string StateLine(const ForwarderStatus& status) {
  switch (status.state) {
    case DbState::Connected: return "records database connected";
    case DbState::CaughtUp: return "records database back: every record is stored";
    case DbState::Unreachable:
      return "records database unreachable (" + status.message + "); records stay in the journal";
    case DbState::Refused:
      return "records database refused (" + status.message + "); records stay in the journal until it is put right";
    case DbState::Waiting:
      return "records database cannot store records now (" + status.message + "); they stay in the journal";
  }
  // The switch has no default, so a compiler can warn when a new state has no line here.
  return {};
}

std::string CounterText(const ForwarderStatus& status) {
  // States that hold records back show their own name; the others all read as connected, as in
  // "database connected, 3 waiting".
  const bool away = DbStateHoldsRecords(status.state);
  return std::string("database ") + (away ? DbStateName(status.state) : "connected") + ", " +
         std::to_string(status.pending) + " waiting";
}

void Show(ProductionOutput& output, const ForwarderStatus& status, bool stateChanged) {
  nlohmann::ordered_json event = {
      {"event", "records_db"}, {"state", DbStateName(status.state)}, {"pending", status.pending}};
  // The key is absent when there is no message, so a reader of the event must not count on it.
  if (!status.message.empty()) event["message"] = status.message;
  output.RecordsDbChanged(event, StateLine(status), CounterText(status), stateChanged);
}

}  // namespace

std::string DefaultJournalPath(const std::string& url) {
#ifdef _WIN32
  const char* base = std::getenv("APPDATA");
  const std::filesystem::path data = base ? NativePath(base) : std::filesystem::path(".");
#else
  const char* xdg = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  // An empty XDG_DATA_HOME counts as unset. With neither variable set, the data goes under the
  // current directory.
  const std::filesystem::path data = xdg && *xdg ? std::filesystem::path(xdg)
                                     : home      ? std::filesystem::path(home) / ".local" / "share"
                                                 : std::filesystem::path(".");
#endif
  const auto folder = data / "QX USB Programmer";
  // A failure is dropped and the path returned all the same, so a returned path does not prove
  // that its folder exists.
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  if (url.empty()) return Utf8Path(folder / "records.jsonl");
  // A journal of its own for each database: one journal never goes to two.
  const std::string label = RecordsDbLabel(url);
  // The label is hashed, not the URL, so URLs with the same label share a journal. 12 of the 64
  // hex digits keep 48 bits.
  const std::string tag = Sha256Hex({reinterpret_cast<const std::uint8_t*>(label.data()), label.size()}).substr(0, 12);
  return Utf8Path(folder / ("records-" + tag + ".jsonl"));
}

std::vector<std::string> DefaultJournals() {
  const std::filesystem::path folder = NativePath(DefaultJournalPath()).parent_path();
  std::vector<std::string> journals;
  std::error_code failed;
  // A folder that cannot be opened gives an end iterator: the loop does not run and the fallback
  // below answers.
  for (const auto& entry : std::filesystem::directory_iterator(folder, failed)) {
    const std::string name = Utf8Path(entry.path().filename());
    if (name.rfind("records", 0) == 0 && name.size() > 6 && name.substr(name.size() - 6) == ".jsonl")
      journals.push_back(Utf8Path(entry.path()));
  }
  // Directory order is unspecified; sorting makes it repeatable.
  std::sort(journals.begin(), journals.end());
  // The list is never empty, but this one path may name a file that does not exist.
  if (journals.empty()) journals.push_back(DefaultJournalPath());
  return journals;
}

std::string WithoutQuotedParts(const std::string& message) {
  std::string shown;
  bool quoted = false;
  for (const char c : message) {
    if (c == '"') {
      // bad "abc" here becomes bad "…" here. After an unclosed quote the rest of the message is
      // dropped.
      shown += quoted ? "…\"" : "\"";
      quoted = !quoted;
    } else if (!quoted) {
      shown += c;
    }
  }
  return shown;
}

DatabaseForwarding::DatabaseForwarding() = default;

DatabaseForwarding::~DatabaseForwarding() {
  // The hook holds a bare pointer to the forwarder, which is destroyed right after this body. The
  // record log must therefore outlive this object.
  if (m_records) m_records->SetAppendedHook(nullptr);
}

bool DatabaseForwarding::Begin(const std::string& url, const std::string& journal, RecordLog& records,
                               ProductionOutput& output, std::string& error) {
  if (!CheckRecordsDbUrl(url, error)) {
    error = WithoutQuotedParts(error);
    return false;
  }
  const char* fromEnvironment = std::getenv("QX_RECORDS_DB");
  if (RecordsDbUrlHasPassword(url) && !(fromEnvironment && url == fromEnvironment))
    output.Note("the records database password on the command line shows in the process list while the run "
                "lasts: keep it in the password file (~/.pgpass or PGPASSFILE) instead");
  DbError failure;
  auto db = RecordsDb::Connect(url, kStartTimeout, failure);
  // Past this check db may be null: an unreachable or busy server does not stop the run.
  if (!db && failure.kind != DbFailure::Unreachable && failure.kind != DbFailure::Busy) {
    error = "records database " + RecordsDbLabel(url) + ": " + failure.message;
    return false;
  }
  ForwardCursor cursor;
  std::string ignored;
  // The comparison needs the database's own id, so it is made only with a connection; a cursor
  // that does not load stops nothing.
  if (db && LoadCursor(CursorPathFor(journal), cursor, ignored) == CursorLoad::Loaded &&
      CursorIsForAnother(cursor, db->DatabaseId(), RecordsDbLabel(url))) {
    error = "records database " + RecordsDbLabel(url) + ": " + journal + " is forwarded to another records " +
            "database (" + cursor.database + "); give this run a journal of its own with --records";
    return false;
  }
  // Set only after every refusal, so a failed Begin leaves End and the destructor nothing to undo.
  m_records = &records;
  m_output = &output;
  m_journal = journal;
  const ForwarderStatus first{db ? DbState::Connected
                              : failure.kind == DbFailure::Busy ? DbState::Waiting
                                                                : DbState::Unreachable,
                              0, failure.message};
  // Shown before the forwarder exists, so none of its callbacks can come ahead of this first
  // state.
  Show(output, first, true);
  ForwarderSettings settings;
  settings.journal = journal;
  settings.url = url;
  m_forwarder = std::make_unique<RecordForwarder>(
      settings, [&output](const ForwarderStatus& status, bool changed) { Show(output, status, changed); },
      [&output](const std::string& note) { output.Note(note); });
  m_forwarder->Start(std::move(db), DbState::Unreachable);
  RecordForwarder* forwarder = m_forwarder.get();
  records.SetAppendedHook([forwarder] { forwarder->Wake(); });
  return true;
}

void DatabaseForwarding::End() {
  if (!m_forwarder) return;
  m_records->SetAppendedHook(nullptr);
  m_forwarder->Stop(kDrainAtEnd);
  // Read after Stop, so it counts what the drain left behind.
  const auto pending = m_forwarder->Status().pending;
  if (pending > 0)
    m_output->Note(std::to_string(pending) + (pending == 1 ? " record waits" : " records wait") +
                   " in " + m_journal + " for the records database; the next run forwards them");
}

}  // namespace qx::cli
