#include "production/StationReporter.h"

#include <cstdlib>

namespace qx {
namespace {

std::int64_t NowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The record's own names for the failure and what the operator should do,
// where it carries them; the log line that ended the run otherwise.
std::pair<std::string, std::string> FailureOf(const BoardRecord& record) {
  const auto object = RecordObject(record);
  const auto text = [&](const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  const std::string kind = text("failure");
  return {kind.empty() ? record.reason : kind, text("action")};
}

}  // namespace

std::string StationName(const std::string& given) {
  if (!given.empty()) return given;
  if (const char* unit = std::getenv("QX_STATION_NAME"); unit && *unit) return unit;
  return HostName();
}

StationReporter::StationReporter(StationReporterOptions options, StationState initial, IProductionEvents& inner)
    : m_options(std::move(options)), m_inner(inner), m_state(std::move(initial)) {
  m_state.state = "starting";
  m_state.startedAt = m_state.changedAt = NowSeconds();
  m_thread = std::thread([this] { Run(); });
}

StationReporter::~StationReporter() { Finish("stopped"); }

void StationReporter::Changed(const std::function<void(StationState&)>& change) {
  {
    std::lock_guard lock(m_mutex);
    if (m_finishing) return;
    change(m_state);
    // A stop asked shows at once, while the boards it lets finish still count in `burning`.
    m_state.state = m_state.burning > 0 && m_settled != "stopping" ? "burning" : m_settled;
    m_state.changedAt = NowSeconds();
    m_dirty = true;
  }
  m_wake.notify_one();
}

void StationReporter::SetState(const std::string& state) {
  Changed([&](StationState&) { m_settled = state; });
}

void StationReporter::Finish(const std::string& state) {
  FinishLater(state);
  if (m_thread.joinable()) m_thread.join();
}

void StationReporter::FinishLater(const std::string& state) {
  {
    std::lock_guard lock(m_mutex);
    if (!m_finishing) {
      m_settled = state;
      m_state.state = state;
      m_state.changedAt = NowSeconds();
      m_dirty = true;
      m_finishing = true;
    }
  }
  m_wake.notify_one();
}

void StationReporter::BoardStarted(const BoardIdentity& board) {
  Changed([](StationState& s) { ++s.burning; });
  m_inner.BoardStarted(board);
}

void StationReporter::BoardFinished(const BoardIdentity& board, const BoardRecord& record) {
  // The front end first: its record and output never wait for the row.
  m_inner.BoardFinished(board, record);
  Changed([&](StationState& s) {
    if (s.burning > 0) --s.burning;
    if (record.passed) {
      ++s.passed;
    } else {
      ++s.failed;
      std::tie(s.lastFailure, s.lastAction) = FailureOf(record);
    }
  });
}

bool StationReporter::WriteNow(const StationState& state) {
  DbError error;
  if (!m_db) m_db = RecordsDb::Connect(m_options.url, m_options.connectTimeout, error);
  if (m_db && WriteStationState(*m_db, state, error)) return true;
  if (error.kind == DbFailure::Refused && !m_toldRefused && m_options.note) {
    // It would stay away from the line view in silence, whatever it burns.
    m_toldRefused = true;
    m_options.note("the line view will not show this station: the records database refused its row (" +
                   error.message + ")");
  }
  m_db.reset();  // a broken link is made anew at the next try
  return false;
}

void StationReporter::Run() {
  using Clock = std::chrono::steady_clock;
  auto nextWrite = Clock::now();
  bool failing = false;  // a change waits for the retry, not for the database's next failure
  std::unique_lock lock(m_mutex);
  while (true) {
    m_wake.wait_until(lock, nextWrite, [&] { return (m_dirty && !failing) || m_finishing; });
    const bool last = m_finishing;
    const StationState state = m_state;
    m_dirty = false;
    lock.unlock();
    bool written = WriteNow(state);
    // The last word gets a few more tries within the time the end may take.
    for (const auto until = Clock::now() + m_options.finalWrite; last && !written && Clock::now() < until;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      written = WriteNow(state);
    }
    lock.lock();
    if (last) return;
    failing = !written;
    if (!written) m_dirty = true;
    nextWrite = Clock::now() + (written ? m_options.heartbeat : m_options.retry);
  }
}

}  // namespace qx
