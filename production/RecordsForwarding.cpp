#include "production/RecordsForwarding.h"

#include <cstdlib>
#include <filesystem>

#include "platform/FileAccess.h"
#include "production/RecordLog.h"

namespace qx {
namespace {

constexpr auto kStartTimeout = std::chrono::seconds(5);

}  // namespace

std::string DefaultJournalPath() {
#ifdef _WIN32
  const char* base = std::getenv("APPDATA");
  const std::filesystem::path data = base ? NativePath(base) : std::filesystem::path(".");
#else
  const char* xdg = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  const std::filesystem::path data = xdg && *xdg ? std::filesystem::path(xdg)
                                     : home      ? std::filesystem::path(home) / ".local" / "share"
                                                 : std::filesystem::path(".");
#endif
  const auto folder = data / "QX USB Programmer";
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  return Utf8Path(folder / "records.jsonl");
}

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

RecordsForwarding::~RecordsForwarding() {
  if (m_records) m_records->SetAppendedHook(nullptr);
}

bool RecordsForwarding::Begin(const std::string& url, const std::string& journal, RecordLog& records,
                              RecordForwarder::ChangeHandler changed, RecordForwarder::NoteHandler note,
                              std::string& error) {
  if (!CheckRecordsDbUrl(url, error)) {
    error = WithoutQuotedParts(error);
    return false;
  }
  DbError failure;
  auto db = RecordsDb::Connect(url, kStartTimeout, failure);
  if (!db && failure.kind != DbFailure::Unreachable) {
    error = "records database " + RecordsDbLabel(url) + ": " + failure.message;
    return false;
  }
  m_records = &records;
  m_journal = journal;
  m_note = note;
  changed({db ? DbState::Connected : DbState::Unreachable, 0, failure.message}, true);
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
  m_records->SetAppendedHook(nullptr);
  m_records = nullptr;
  m_forwarder->Stop(drain);
  const ForwarderStatus status = m_forwarder->Status();
  m_forwarder.reset();
  const auto pending = status.pending;
  if (pending > 0 && m_note)
    m_note(std::to_string(pending) + (pending == 1 ? " record waits" : " records wait") + " in " + m_journal +
           " for the records database; the next run forwards them");
  return status;
}

}  // namespace qx
