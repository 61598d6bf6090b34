#include "records/RecordForwarder.h"

#include <algorithm>

namespace qx {

const char* DbStateName(DbState state) {
  switch (state) {
    case DbState::Connected: return "connected";
    case DbState::Unreachable: return "unreachable";
    case DbState::Refused: return "refused";
    case DbState::CaughtUp: return "caught_up";
  }
  return "?";
}

RecordForwarder::RecordForwarder(ForwarderSettings settings, ChangeHandler changed, NoteHandler note)
    : m_settings(std::move(settings)),
      m_changed(std::move(changed)),
      m_note(std::move(note)),
      m_journal(m_settings.journal),
      m_cursorPath(CursorPathFor(m_settings.journal)),
      m_cursor(LoadCursor(m_cursorPath, RecordsDbLabel(m_settings.url))),
      m_retry(m_settings.firstRetry) {
  m_countedTo = m_cursor.position.offset;
}

RecordForwarder::~RecordForwarder() { Stop(std::chrono::milliseconds(0)); }

void RecordForwarder::Start(std::unique_ptr<RecordsDb> connected, DbState initial) {
  m_db = std::move(connected);
  m_wasAway = !m_db;
  {
    std::lock_guard lock(m_mutex);
    m_status.state = m_db ? DbState::Connected : initial;
  }
  CountWaiting();
  m_thread = std::thread([this] { Run(); });
}

void RecordForwarder::Wake() {
  std::lock_guard lock(m_mutex);
  m_woken = true;
  m_wake.notify_all();
}

void RecordForwarder::Stop(std::chrono::milliseconds drain) {
  {
    std::lock_guard lock(m_mutex);
    if (!m_stop) m_drainUntil = std::chrono::steady_clock::now() + drain;
    m_stop = true;
    m_wake.notify_all();
  }
  if (m_thread.joinable()) m_thread.join();
}

ForwarderStatus RecordForwarder::Status() {
  std::lock_guard lock(m_mutex);
  return m_status;
}

void RecordForwarder::Run() {
  Forward();
  // What the station appended while the database was away is counted for its last word.
  CountWaiting();
}

void RecordForwarder::Forward() {
  while (true) {
    if (!m_db) {
      // Asked to stop while away: one last attempt, then the journal keeps the rest.
      const bool stopping = StopRequested();
      if (stopping && m_triedAfterStop) return;
      m_triedAfterStop = stopping;
      if (!Connect()) {
        if (stopping) return;
        WaitToRetry();
        m_retry = std::min(m_retry * 2, m_settings.longestRetry);
        continue;
      }
    }
    // The journal is drained only by a reading that began after the stop was
    // asked for: the run's last record may have landed just before it.
    const bool stopAsked = StopRequested();
    bool nothingLeft = false;
    if (!ForwardBatch(nothingLeft)) {
      m_db.reset();
      continue;
    }
    if (nothingLeft) {
      if (m_wasAway) {
        m_wasAway = false;
        SetState(DbState::CaughtUp, {});
      }
      if (stopAsked) return;
      // Records of another writer to the same journal are found within a second.
      Pause(std::chrono::seconds(1), true);
    } else if (DrainTimeUp()) {
      return;
    }
  }
}

bool RecordForwarder::DrainTimeUp() {
  std::lock_guard lock(m_mutex);
  return m_stop && std::chrono::steady_clock::now() >= m_drainUntil;
}

bool RecordForwarder::StopRequested() {
  std::lock_guard lock(m_mutex);
  return m_stop;
}

void RecordForwarder::Pause(std::chrono::milliseconds delay, bool wakeOnRecord) {
  std::unique_lock lock(m_mutex);
  m_wake.wait_for(lock, delay, [&] { return m_stop || (wakeOnRecord && m_woken); });
  m_woken = false;
}

void RecordForwarder::WaitToRetry() {
  const auto until = std::chrono::steady_clock::now() + m_retry;
  for (auto now = std::chrono::steady_clock::now(); now < until; now = std::chrono::steady_clock::now()) {
    {
      std::lock_guard lock(m_mutex);
      if (m_stop) return;
    }
    Pause(std::chrono::duration_cast<std::chrono::milliseconds>(until - now), true);
    CountWaiting();
  }
}

bool RecordForwarder::Connect() {
  DbError error;
  m_db = RecordsDb::Connect(m_settings.url, m_settings.connectTimeout, error);
  if (!m_db) {
    SetState(error.kind == DbFailure::Unreachable ? DbState::Unreachable : DbState::Refused, error.message);
    return false;
  }
  m_retry = m_settings.firstRetry;
  std::lock_guard lock(m_mutex);
  m_status.state = DbState::Connected;  // announced once it has caught up
  m_status.message.clear();
  return true;
}

void RecordForwarder::SetState(DbState state, const std::string& message) {
  ForwarderStatus status;
  bool changed;
  {
    std::lock_guard lock(m_mutex);
    changed = m_status.state != state;
    m_status.state = state;
    m_status.message = message;
    status = m_status;
  }
  if (state == DbState::Unreachable || state == DbState::Refused) m_wasAway = true;
  if (changed && m_changed) m_changed(status, true);
}

void RecordForwarder::CountWaiting() {
  // A journal replaced by a shorter one is forwarded from its start again.
  if (m_journal.Size() < m_cursor.position.offset) {
    m_cursor.position = {};
    m_countedTo = 0;
    m_namedUpTo = 0;
    std::lock_guard lock(m_mutex);
    m_status.pending = 0;
  }
  std::uint64_t count = 0, end = m_countedTo;
  std::string error;
  if (!m_journal.CountLines({m_countedTo, 0}, count, end, error) || count == 0) return;
  ForwarderStatus status;
  {
    std::lock_guard lock(m_mutex);
    m_countedTo = end;
    m_status.pending += count;
    status = m_status;
  }
  if (m_changed) m_changed(status, false);
}

bool RecordForwarder::ForwardBatch(bool& nothingLeft) {
  CountWaiting();
  std::vector<JournalLine> lines;
  std::string error;
  const bool read = m_journal.Read(m_cursor.position, m_settings.batchRecords, false, lines, error);
  // Only lines already counted as waiting: one appended since is counted and sent next time.
  std::erase_if(lines, [&](const JournalLine& line) { return line.next.offset > m_countedTo; });
  if (!read || lines.empty()) {
    nothingLeft = true;
    return true;
  }
  std::vector<JournalRecord> records;
  records.reserve(lines.size());
  for (const auto& line : lines) {
    std::string why;
    if (auto record = ParseJournalLine(line.text, why)) {
      records.push_back(std::move(*record));
    } else if (line.number > m_namedUpTo) {
      m_namedUpTo = line.number;
      if (m_note) m_note(m_settings.journal + ":" + std::to_string(line.number) + ": not a record (" + why + ")");
    }
  }
  std::size_t added = 0;
  DbError failure;
  if (!m_db->Insert(records, added, failure)) {
    if (failure.kind != DbFailure::Rejected) {
      SetState(failure.kind == DbFailure::Unreachable ? DbState::Unreachable : DbState::Refused, failure.message);
      return false;
    }
    // One record the server will not take must not hold back the others.
    for (const auto& record : records) {
      DbError one;
      if (m_db->Insert({record}, added, one)) continue;
      if (one.kind != DbFailure::Rejected) {
        SetState(one.kind == DbFailure::Unreachable ? DbState::Unreachable : DbState::Refused, one.message);
        return false;
      }
      if (m_note) m_note("the records database refused record " + record.recordId + ": " + one.message);
    }
  }
  if (m_settings.afterCommit) m_settings.afterCommit();
  m_cursor.position = lines.back().next;
  if (!SaveCursor(m_cursorPath, m_cursor, error) && !m_cursorWarned) {
    // Forwarding goes on; a later run sends these records again and the database keeps them once.
    m_cursorWarned = true;
    if (m_note) m_note(error);
  }
  ForwarderStatus status;
  {
    std::lock_guard lock(m_mutex);
    m_status.pending -= std::min<std::uint64_t>(m_status.pending, lines.size());
    status = m_status;
  }
  if (m_changed) m_changed(status, false);
  return true;
}

}  // namespace qx
