#include "cli/RecordsDbRun.h"

#include <cstdlib>
#include <filesystem>

#include "cli/ProductionOutput.h"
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
    case DbState::Refused: return "records database refused the connection (" + status.message + ")";
  }
  return {};
}

std::string CounterText(const ForwarderStatus& status) {
  const bool away = status.state == DbState::Unreachable || status.state == DbState::Refused;
  return std::string("database ") + (away ? DbStateName(status.state) : "connected") + ", " +
         std::to_string(status.pending) + " waiting";
}

void Show(ProductionOutput& output, const ForwarderStatus& status, bool stateChanged) {
  nlohmann::ordered_json event = {
      {"event", "records_db"}, {"state", DbStateName(status.state)}, {"pending", status.pending}};
  if (!status.message.empty()) event["message"] = status.message;
  output.RecordsDbChanged(event, StateLine(status), CounterText(status), stateChanged);
}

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

DatabaseForwarding::DatabaseForwarding() = default;

DatabaseForwarding::~DatabaseForwarding() {
  if (m_records) m_records->SetAppendedHook(nullptr);
}

bool DatabaseForwarding::Begin(const std::string& url, const std::string& journal, RecordLog& records,
                               ProductionOutput& output, std::string& error) {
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
  m_output = &output;
  m_journal = journal;
  const ForwarderStatus first{db ? DbState::Connected : DbState::Unreachable, 0, failure.message};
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
  const auto pending = m_forwarder->Status().pending;
  if (pending > 0)
    m_output->Note(std::to_string(pending) + (pending == 1 ? " record waits" : " records wait") +
                   " in " + m_journal + " for the records database; the next run forwards them");
}

}  // namespace qx::cli
