/*
 * Sends the lines of a journal file to a records database from one worker thread and remembers in
 * a cursor file how far it came. Each round of Forward() connects if needed, counts the new lines,
 * reads a batch, stores it and only then moves the cursor, so an interrupted batch is sent again
 * rather than lost. When the journal is rotated, the old file is finished before the newer ones
 * held in m_later. The cursor and the readers are used without a lock, by Start() before the
 * thread exists and by the thread afterwards; m_mutex guards the status, the stop and wake flags
 * and m_busy.
 */
#include "records/RecordForwarder.h"

#include <algorithm>

#include "records/RotatedJournals.h"

#include "records/StoreRecords.h"

namespace qx {

const char* DbStateName(DbState state) {
  switch (state) {
    case DbState::Connected: return "connected";
    case DbState::Unreachable: return "unreachable";
    case DbState::Refused: return "refused";
    case DbState::CaughtUp: return "caught_up";
    case DbState::Waiting: return "waiting";
  }
  return "?";
}

// The states in which records stay behind in the journal. SetState() relies on this to mark the
// database as away and to decide whether a new message alone is worth announcing.
bool DbStateHoldsRecords(DbState state) {
  return state == DbState::Unreachable || state == DbState::Refused || state == DbState::Waiting;
}

namespace {

// Rejected falls under the default with the lasting failures, so both show as refused; only Busy
// and Unreachable have states of their own.
DbState StateOf(DbFailure failure) {
  switch (failure) {
    case DbFailure::Unreachable: return DbState::Unreachable;
    case DbFailure::Busy: return DbState::Waiting;
    default: return DbState::Refused;
  }
}

}  // namespace

// The cursor is loaded first because OpenJournal() compares the file at the path with it. A
// damaged cursor is kept as a text until Start() notes it, but a rotation or a truncation found
// here is noted from within the constructor, so the note handler must be ready by then.
RecordForwarder::RecordForwarder(ForwarderSettings settings, ChangeHandler changed, NoteHandler note)
    : m_settings(std::move(settings)),
      m_changed(std::move(changed)),
      m_note(std::move(note)),
      m_cursorPath(CursorPathFor(m_settings.journal)),
      m_retry(m_settings.firstRetry) {
  if (LoadCursor(m_cursorPath, m_cursor, m_cursorProblem) == CursorLoad::Damaged) {
    m_cursorProblem += ": forwarding " + m_settings.journal + " from its start; records the database holds stay once";
    m_cursor = {};
  } else {
    m_cursorProblem.clear();
  }
  OpenJournal();
}

// With no drain a running statement is cancelled at once. After an earlier Stop() the first
// deadline holds and there is no thread left to join.
RecordForwarder::~RecordForwarder() { Stop(std::chrono::milliseconds(0)); }

void RecordForwarder::Start(std::unique_ptr<RecordsDb> connected, DbState initial) {
  if (!m_cursorProblem.empty()) Note(m_cursorProblem);
  m_db = std::move(connected);
  // A database the journal does not belong to is dropped before anything is sent;
  // JournalBelongsTo() has then already set the state to refused.
  if (m_db && !JournalBelongsTo(*m_db)) m_db.reset();
  m_wasAway = !m_db;
  {
    std::lock_guard lock(m_mutex);
    // A refusal set just above must survive, so `initial` is used only when there is no connection
    // and nothing was refused.
    if (m_db || m_status.state != DbState::Refused) m_status.state = m_db ? DbState::Connected : initial;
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
  std::unique_lock lock(m_mutex);
  // Only the first stop sets the deadline; a second call, the destructor's among them, neither
  // lengthens nor shortens it.
  if (!m_stop) m_drainUntil = std::chrono::steady_clock::now() + drain;
  m_stop = true;
  m_wake.notify_all();
  if (m_thread.joinable()) {
    // A statement still running when the drain is over is cancelled: a lock
    // held by another session never holds up the end of the run.
    if (!m_wake.wait_until(lock, m_drainUntil, [this] { return m_finished; }) && m_busy) m_busy->Cancel();
    // The thread takes m_mutex to finish, so joining it with the lock held would never end.
    lock.unlock();
    m_thread.join();
  }
}

ForwarderStatus RecordForwarder::Status() {
  std::lock_guard lock(m_mutex);
  return m_status;
}

void RecordForwarder::Run() {
  Forward();
  // What the station appended while the database was away is counted for its last word.
  CountWaiting();
  std::lock_guard lock(m_mutex);
  m_finished = true;
  m_wake.notify_all();
}

void RecordForwarder::Forward() {
  while (true) {
    if (!m_db) {
      // Asked to stop while away: one last attempt, then the journal keeps the rest.
      const bool stopping = StopRequested();
      // Once a stop is asked for, a missing connection gets a single attempt, and none if the
      // drain is already over. A batch that fails after that attempt comes back here and ends the
      // loop.
      if (stopping && (m_triedAfterStop || DrainTimeUp())) return;
      m_triedAfterStop = stopping;
      if (!Connect()) {
        if (stopping) return;
        WaitToRetry();
        // The wait uses the old value and doubles it afterwards: a first retry of 1 s and a
        // longest of 30 s give waits of 1, 2, 4, 8, 16, 30 and 30 s.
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
      if (DrainTimeUp()) return;
      WaitToRetry();
      m_retry = std::min(m_retry * 2, m_settings.longestRetry);
      continue;
    }
    // Reset after a round that worked, not after a mere connection, so a server that accepts
    // connections but fails the statements is still asked less and less often.
    m_retry = m_settings.firstRetry;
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
  // m_woken is kept until a pause consumes it, so a Wake() that came while the thread was busy
  // ends the next pause at once instead of being lost.
  m_wake.wait_for(lock, delay, [&] { return m_stop || (wakeOnRecord && m_woken); });
  m_woken = false;
}

// A new record interrupts the pause only to be counted, so that the status stays current while the
// database is away; the next attempt still waits for `until`. A stop ends the wait early.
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
    SetState(StateOf(error.kind), error.message);
    return false;
  }
  if (!JournalBelongsTo(*m_db)) {
    m_db.reset();
    return false;
  }
  std::lock_guard lock(m_mutex);
  m_status.state = DbState::Connected;  // announced once it has caught up
  m_status.message.clear();
  return true;
}

// Ties the journal to one database. On a match the id and the label are put into the cursor in
// memory only; they reach the disk with the next SaveCursor(). On a mismatch the state is refused
// and the caller must drop the connection.
bool RecordForwarder::JournalBelongsTo(const RecordsDb& db) {
  const std::string label = RecordsDbLabel(m_settings.url);
  if (CursorIsForAnother(m_cursor, db.DatabaseId(), label)) {
    SetState(DbState::Refused, m_settings.journal + " is forwarded to another records database (" +
                                   m_cursor.database + "); its records go there only, or with qxprog records push");
    return false;
  }
  m_cursor.databaseId = db.DatabaseId();
  m_cursor.database = label;
  return true;
}

// Does nothing once a journal is open. While the file cannot be opened it gives false, and each
// CountWaiting() tries again. A file at the path with another identity than the cursor's means a
// rotation; the same identity with contents that do not fit the cursor means a truncation.
bool RecordForwarder::OpenJournal() {
  if (m_journal) return true;
  auto atPath = std::make_unique<JournalReader>(m_settings.journal);
  std::string error;
  if (!atPath->Open(error)) return false;
  const bool rotated = m_cursor.knowsFile && m_cursor.file != atPath->Identity();
  if (rotated) {
    TakeUpChain(std::move(atPath));
  } else {
    m_journal = std::move(atPath);
  }
  m_countedTo = m_cursor.position.offset;  // what lies before the cursor is stored already
  if (!rotated && !CursorFitsFile(m_cursor, *m_journal)) FollowCopy();
  m_cursor.file = m_journal->Identity();
  m_cursor.knowsFile = true;
  return true;
}

// A rename keeps a file's identity: the cursor's file and those seen after it
// are found beside the journal wherever the rotation put them. What cannot be
// found, or may have come between the last of them and the file at the path
// while no forwarder watched, is named.
void RecordForwarder::TakeUpChain(std::unique_ptr<JournalReader> atPath) {
  const auto beside = FilesRotatedFrom(m_settings.journal);
  // Oldest first, the order in which the files are forwarded. With the cursor in A, B seen after
  // it and C now at the path, A becomes m_journal at the cursor's place and m_later holds B, then
  // C. If A is gone, it counts as lost and B is read from its start.
  std::vector<FileIdentity> chain{m_cursor.file};
  chain.insert(chain.end(), m_cursor.later.begin(), m_cursor.later.end());
  std::vector<FileIdentity> known = chain;
  std::optional<RotatedFile> lastFound;
  std::size_t lost = 0;
  bool pathInChain = false;
  std::vector<std::string> taken;
  for (std::size_t i = 0; i < chain.size() && !(pathInChain = chain[i] == atPath->Identity()); ++i) {
    const auto found = FindRotated(beside, chain[i]);
    auto reader = found ? std::make_unique<JournalReader>(found->path) : nullptr;
    std::string error;
    // The identity is checked again on the opened file, since a rotation may have renamed files
    // after the folder was listed.
    if (!reader || !reader->Open(error) || reader->Identity() != chain[i]) {
      ++lost;
      continue;
    }
    lastFound = found;
    taken.push_back(found->path);
    if (i == 0 && CursorFitsFile(m_cursor, *reader))
      m_journal = std::move(reader);
    else
      m_later.push_back({std::move(reader), 0, 0});
  }
  m_later.push_back({std::move(atPath), 0, 0});
  // The cursor's own file was not found or no longer fits, so its position means nothing in the
  // file taken instead, which is read from the beginning.
  if (!m_journal) {
    m_journal = std::move(m_later.front().reader);
    m_later.pop_front();
    StartFileOver({});
  }
  // If the walk reached the file at the path, nothing can have come between unseen. Otherwise each
  // unknown file at least as recent as the last one found may hold records never sent, and is
  // named for the operator rather than forwarded.
  std::vector<std::string> unsure;
  if (!pathInChain)
    for (const auto& file : beside)
      if ((!lastFound || file.modified >= lastFound->modified) &&
          std::find(known.begin(), known.end(), file.identity) == known.end())
        unsure.push_back(file.path);
  const std::string& journal = m_settings.journal;
  if (!taken.empty())
    Note(journal + " was rotated since the last record forwarded: forwarding the rest of " + NameList(taken) +
         " before it");
  if (lost != 0 || !unsure.empty())
    Note(journal + " was rotated while no forwarder ran" +
         (lost ? ", and " + std::to_string(lost) + " of the files it was rotated into are no longer beside it" : "") +
         (unsure.empty() ? std::string(": their records are sent with qxprog records push FILE")
                         : ": records may wait in " + NameList(unsure) + "; send them with qxprog records push FILE") +
         " (records already stored stay once)");
  RememberLater();
}

// Needs an open m_journal. The path's identity is compared before opening, which spares an open on
// most rounds, and again on the opened file, since the path may have changed hands in between.
void RecordForwarder::ObserveRotation() {
  FileIdentity atPath;
  const auto known = [&](const FileIdentity& identity) {
    return identity == m_journal->Identity() ||
           std::any_of(m_later.begin(), m_later.end(),
                       [&](const LaterFile& file) { return file.reader->Identity() == identity; });
  };
  if (!IdentityOfPath(m_settings.journal, atPath) || known(atPath)) return;
  auto reader = std::make_unique<JournalReader>(m_settings.journal);
  std::string error;
  if (!reader->Open(error) || known(reader->Identity())) return;
  m_later.push_back({std::move(reader), 0, 0});
  RememberLater();
}

// logrotate's copytruncate copies the journal and cuts it to nothing: the
// copy beside it holds the line the cursor was after, at the same place.
void RecordForwarder::FollowCopy() {
  const std::string& journal = m_settings.journal;
  const auto beside = FilesRotatedFrom(journal);
  for (auto it = beside.rbegin(); it != beside.rend(); ++it) {
    auto copy = std::make_unique<JournalReader>(it->path);
    std::string error;
    if (it->identity == m_journal->Identity() || !copy->Open(error) || !CursorLineIn(m_cursor, *copy)) continue;
    Note(journal + " was cut short since the last record forwarded (copied and truncated): forwarding the rest of " +
         it->path + ", then " + journal + " from its start");
    // The cut journal waits its turn and is counted from 0, while the copy takes over at the
    // unchanged cursor. With the cursor at 500 and a copy of 800 bytes, bytes 500 to 800 go first,
    // then the journal from its first line.
    m_later.push_front({std::move(m_journal), 0, 0});
    m_journal = std::move(copy);
    m_cursor.file = m_journal->Identity();
    m_countedTo = m_cursor.position.offset;
    {
      std::lock_guard lock(m_mutex);
      m_status.pending = LaterPending();
    }
    RememberLater();
    return;
  }
  StartFileOver(journal + " was cut short or rewritten since line " + std::to_string(m_cursor.position.line) +
                " was forwarded, and no file beside it holds the lines after it: send the file they went to with "
                "qxprog records push FILE; forwarding " + journal + " from its start (records already stored stay once)");
}

// Forgets the place in the current file, which will be counted again from 0; its lines therefore
// leave the pending count, where only those of the later files remain. An empty `why`, or a cursor
// still at the start, gives no note.
void RecordForwarder::StartFileOver(const std::string& why) {
  if (m_cursor.position.offset != 0 && !why.empty()) Note(why);
  m_cursor.position = {};
  m_cursor.lastLineSha256.clear();
  m_cursor.lastLineBytes = 0;
  m_countedTo = 0;
  m_namedUpTo = 0;
  std::lock_guard lock(m_mutex);
  m_status.pending = LaterPending();
}

// Moves on only if the last count found a newer file before it measured this one; otherwise a line
// written late to the old file could be left behind.
bool RecordForwarder::FollowRotation() {
  if (m_later.empty() || !m_journalEnded) return false;
  m_journal = std::move(m_later.front().reader);
  const std::uint64_t countedTo = m_later.front().countedTo;
  m_later.pop_front();
  m_journalEnded = false;
  m_cursor.file = m_journal->Identity();
  // The old file was read to its end: nothing to say, and the new one's counted lines still wait.
  const std::uint64_t pending = Status().pending;
  // StartFileOver() clears both the counted offset and this file's share of the pending count, so
  // both are put back. If 7 lines of the new file were already counted, pending would drop to 0
  // and those lines would never be counted again.
  StartFileOver({});
  m_countedTo = countedTo;
  {
    std::lock_guard lock(m_mutex);
    m_status.pending = pending;
  }
  RememberLater();
  return true;
}

// Saves the identities of the waiting files at once, so that a later run can find them through
// TakeUpChain() even if the rotation has renamed them meanwhile. A failed save is noted once, not
// at each batch.
void RecordForwarder::RememberLater() {
  m_cursor.later.clear();
  for (const auto& file : m_later) m_cursor.later.push_back(file.reader->Identity());
  m_cursor.file = m_journal->Identity();
  m_cursor.knowsFile = true;
  std::string error;
  if (!SaveCursor(m_cursorPath, m_cursor, error) && !m_cursorWarned) {
    m_cursorWarned = true;
    Note(error);
  }
}

std::uint64_t RecordForwarder::LaterPending() const {
  std::uint64_t pending = 0;
  for (const auto& file : m_later) pending += file.pending;
  return pending;
}

void RecordForwarder::SetState(DbState state, const std::string& message) {
  ForwarderStatus status;
  bool changed;
  {
    std::lock_guard lock(m_mutex);
    // The same failure with the same words is announced once, however many retries repeat it.
    changed = m_status.state != state || (DbStateHoldsRecords(state) && m_status.message != message);
    m_status.state = state;
    m_status.message = message;
    status = m_status;
  }
  if (DbStateHoldsRecords(state)) m_wasAway = true;
  // Called with the lock released, so that the handler may ask for Status(). The flag is true for
  // a change of state and false where only the pending count moved.
  if (changed && m_changed) m_changed(status, true);
}

void RecordForwarder::Note(const std::string& note) {
  if (m_note) m_note(note);
}

namespace {

// Whole lines from `countedTo` to `upTo`, moving `countedTo` past them.
std::uint64_t CountNewLines(const JournalReader& file, std::uint64_t& countedTo, std::uint64_t upTo) {
  std::uint64_t count = 0, end = countedTo;
  std::string error;
  // On a failure `countedTo` stays where it is, so the same lines are counted the next time.
  if (!file.CountLines({countedTo, 0}, upTo, count, end, error)) return 0;
  countedTo = end;
  return count;
}

}  // namespace

void RecordForwarder::CountWaiting() {
  if (!OpenJournal()) return;
  ObserveRotation();
  // Counted under the writers' lock after a newer file was seen: a writer
  // checks the path under that lock, so nothing more comes to this file.
  const bool ended = !m_later.empty();
  const std::uint64_t synced = m_journal->SyncedSize();
  if (synced < m_cursor.position.offset || !CursorFitsFile(m_cursor, *m_journal)) {
    // FollowCopy() either switches to a copy that holds the cursor's line or puts the cursor back
    // to the start, so the count begins afresh from the new place.
    FollowCopy();
    return CountWaiting();
  }
  std::uint64_t count = CountNewLines(*m_journal, m_countedTo, synced);
  for (auto& file : m_later) {
    const std::uint64_t more = CountNewLines(*file.reader, file.countedTo, file.reader->SyncedSize());
    file.pending += more;
    count += more;
  }
  m_journalEnded = ended;
  if (count == 0) return;
  ForwarderStatus status;
  {
    std::lock_guard lock(m_mutex);
    m_status.pending += count;
    status = m_status;
  }
  if (m_changed) m_changed(status, false);
}

bool RecordForwarder::ReadBatch(const JournalPosition& from, Batch& batch) {
  batch = {from, {}, {}};
  std::string error;
  // Only synced lines already counted as waiting: one appended since is counted and sent next time.
  if (!m_journal || !m_journal->Read(from, m_countedTo, m_settings.batchRecords, m_settings.batchBytes, false,
                                             batch.lines, error))
    return false;
  batch.records.reserve(batch.lines.size());
  for (const auto& line : batch.lines) {
    std::string why;
    if (auto record = ParseJournalLine(line.text, why)) {
      record->line = line.number;
      batch.records.push_back(std::move(*record));
    } else if (line.number > m_namedUpTo) {
      m_namedUpTo = line.number;
      Note(m_settings.journal + ":" + std::to_string(line.number) + ": not a record (" + why + ")");
    }
  }
  return true;
}

// False only when the store failed, which makes Forward() drop the connection. A journal that
// cannot be read counts as nothing left and is tried again after the pause.
bool RecordForwarder::ForwardBatch(bool& nothingLeft) {
  CountWaiting();
  Batch batch;
  bool read = true;
  // A batch read ahead is used only if it begins where the cursor now stands; after a truncation
  // has moved the cursor, it is thrown away and read anew.
  if (m_next && m_next->from.offset == m_cursor.position.offset)
    batch = std::move(*m_next);
  else
    read = ReadBatch(m_cursor.position, batch);
  m_next.reset();
  const auto& lines = batch.lines;
  if (!read || lines.empty()) {
    // Having moved on to the next rotated file is not the end: the loop goes round again without a
    // pause.
    nothingLeft = !(read && FollowRotation());
    return true;
  }
  // The next batch is read and checked while the server stores this one;
  // the cursor still moves only past what the server committed.
  const auto readNext = [this, &lines] {
    Batch next;
    if (ReadBatch(lines.back().next, next) && !next.lines.empty()) m_next = std::move(next);
  };
  if (!StoreBatch(batch.records, readNext)) {
    m_next.reset();
    return false;
  }
  // The cursor moves after the commit, never before: ending between the two sends the batch again,
  // and the database keeps the records once, while the other order would skip them.
  if (m_settings.afterCommit) m_settings.afterCommit();
  // Hands over where the last line begins and where it ends. From a cursor at 100 with lines
  // ending at 140, 190 and 250, that is 190 and 250; with the single line ending at 140 it is 100
  // and 140.
  AdvanceCursor(m_cursor, *m_journal, lines.size() > 1 ? lines[lines.size() - 2].next.offset : m_cursor.position.offset,
                lines.back().next);
  SaveCursorAfterBatch(lines.size());
  return true;
}

bool RecordForwarder::StoreBatch(const std::vector<JournalRecord>& records,
                                 const std::function<void()>& whileStoring) {
  {
    // m_busy lets Stop() cancel the statement from another thread. It is set and cleared under the
    // lock, and cleared before Forward() may destroy the connection, so a cancel never meets one
    // that is gone.
    std::lock_guard lock(m_mutex);
    m_busy = m_db.get();
  }
  std::size_t added = 0;
  DbError failure;
  const bool stored = StoreRecords(
      *m_db, records, added,
      [this](const JournalRecord& record, const std::string& why) {
        Note(m_settings.journal + ":" + std::to_string(record.line) + ": the records database refused record " +
             record.recordId + " (" + why + ")");
      },
      failure, whileStoring);
  {
    std::lock_guard lock(m_mutex);
    m_busy = nullptr;
  }
  // Anything but a record's own fault leaves the cursor where it is: the batch goes again.
  if (!stored) SetState(StateOf(failure.kind), failure.message);
  return stored;
}

void RecordForwarder::SaveCursorAfterBatch(std::size_t lines) {
  std::string error;
  if (!SaveCursor(m_cursorPath, m_cursor, error) && !m_cursorWarned) {
    // Forwarding goes on; a later run sends these records again and the database keeps them once.
    m_cursorWarned = true;
    Note(error);
  }
  ForwarderStatus status;
  {
    std::lock_guard lock(m_mutex);
    // Counts lines, not records, as CountWaiting() did. The subtraction is capped because the
    // number is unsigned: 3 pending less 5 lines gives 0 and not a huge value.
    m_status.pending -= std::min<std::uint64_t>(m_status.pending, lines);
    status = m_status;
  }
  if (m_changed) m_changed(status, false);
}

}  // namespace qx
