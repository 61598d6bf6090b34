#pragma once
// Ships a records journal to the records database from a thread of its own.
// The journal is the truth: the forwarder reads what was appended past its
// durable cursor, stores it in batches (a record already stored is kept
// once), and moves the cursor only after the database committed. A database
// that is away costs the station nothing but records waiting: the forwarder
// retries with growing pauses and says when it is back and has caught up.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "records/ForwardCursor.h"
#include "records/RecordsDb.h"

namespace qx {

enum class DbState {
  Connected,    // reached; records go out as they come
  Unreachable,  // no server, or the link broke: retrying
  Refused,      // lasting until someone acts (credentials, the database, the schema, rights,
                // a journal of another database): retrying slowly
  CaughtUp,     // back after being away, and every record is stored
  Waiting,      // the server cannot store them now (a timeout, a full disk, read-only): retrying
};
// "connected", "unreachable", "refused", "caught_up", "waiting"
const char* DbStateName(DbState state);
// True when records are held back (unreachable, refused, waiting).
bool DbStateHoldsRecords(DbState state);

struct ForwarderStatus {
  DbState state = DbState::Connected;
  std::uint64_t pending = 0;  // journal records not yet in the database
  std::string message;        // why it is unreachable or refused
};

struct ForwarderSettings {
  std::string journal;
  std::string url;
  std::size_t batchRecords = 1000;
  std::size_t batchBytes = 8 << 20;
  std::chrono::milliseconds connectTimeout{5000};
  std::chrono::milliseconds firstRetry{500};
  std::chrono::milliseconds longestRetry{30000};
  // Between a batch's commit and the cursor's move: where a test ends the process.
  std::function<void()> afterCommit;
};

class RecordForwarder {
 public:
  // `changed` runs on the forwarder's thread when the state or the count of
  // waiting records changes (`stateChanged` tells which); it must not block.
  using ChangeHandler = std::function<void(const ForwarderStatus& status, bool stateChanged)>;
  // A line for the station's log: a journal line skipped as no record
  // ("file:line: why"), a record the database refused, a cursor that could
  // not be saved or does not fit its journal, a rotated journal, and the
  // files beside it that may hold records it cannot send itself.
  using NoteHandler = std::function<void(const std::string& note)>;

  RecordForwarder(ForwarderSettings settings, ChangeHandler changed, NoteHandler note);
  ~RecordForwarder();  // stops at once
  RecordForwarder(const RecordForwarder&) = delete;
  RecordForwarder& operator=(const RecordForwarder&) = delete;

  // Starts the thread; `connected` is a connection already made (the run's start check), or null.
  void Start(std::unique_ptr<RecordsDb> connected, DbState initial);
  // A record was appended to the journal; cheap, never blocks.
  void Wake();
  // Forwards what the journal holds for at most `drain` while the database
  // answers, then cancels a statement still running and stops the thread.
  // The status stays readable.
  void Stop(std::chrono::milliseconds drain);
  ForwarderStatus Status();

 private:
  void Run();
  void Forward();
  // The pause before the next connection attempt; records appended meanwhile are counted.
  void WaitToRetry();
  bool Connect();
  // The database the journal belongs to is the one reached, or it has none yet.
  bool JournalBelongsTo(const RecordsDb& db);
  // Opens the journal when it is not yet, checking the cursor against it.
  bool OpenJournal();
  // The journal's path holds another file than the cursor's: the files
  // between, found by the identities the cursor keeps, are forwarded first.
  void TakeUpChain(std::unique_ptr<JournalReader> atPath);
  // A file newly at the journal's path (a rotation) is kept open, after the others.
  void ObserveRotation();
  // The open file cut short or rewritten: its copy beside it, if any, is forwarded from the cursor on.
  void FollowCopy();
  // The next file of the chain once the one forwarded is read to its last line.
  bool FollowRotation();
  void StartFileOver(const std::string& why);
  // Keeps the files after the one forwarded in the cursor, so a restart finds them.
  void RememberLater();
  std::uint64_t LaterPending() const;
  // Journal lines from one place on, and the records among them.
  struct Batch {
    JournalPosition from;
    std::vector<JournalLine> lines;
    std::vector<JournalRecord> records;
  };
  // One batch from the cursor on; false when the database failed.
  bool ForwardBatch(bool& nothingLeft);
  // Up to a batch of the counted lines from `from`; false when the journal cannot be read.
  bool ReadBatch(const JournalPosition& from, Batch& batch);
  bool StoreBatch(const std::vector<JournalRecord>& records, const std::function<void()>& whileStoring);
  void SaveCursorAfterBatch(std::size_t lines);
  void CountWaiting();
  void Note(const std::string& note);
  void SetState(DbState state, const std::string& message);
  void Pause(std::chrono::milliseconds delay, bool wakeOnRecord);
  bool DrainTimeUp();
  bool StopRequested();

  ForwarderSettings m_settings;
  ChangeHandler m_changed;
  NoteHandler m_note;
  // The file being forwarded, and the files that came to the journal's path
  // after it, oldest first, each with the bytes and lines counted as waiting.
  std::unique_ptr<JournalReader> m_journal;
  struct LaterFile {
    std::unique_ptr<JournalReader> reader;
    std::uint64_t countedTo = 0;
    std::uint64_t pending = 0;
  };
  std::deque<LaterFile> m_later;
  bool m_journalEnded = false;  // counted after a later file was seen: no line of it is still to come
  std::string m_cursorPath;
  ForwardCursor m_cursor;
  std::uint64_t m_countedTo = 0;  // journal bytes counted into m_status.pending
  std::unique_ptr<RecordsDb> m_db;
  std::chrono::milliseconds m_retry;
  bool m_wasAway = false;
  bool m_cursorWarned = false;
  bool m_triedAfterStop = false;
  std::string m_cursorProblem;  // said once the thread runs
  std::uint64_t m_namedUpTo = 0;  // journal lines already named as skipped
  // The batch after the one being stored, read while the server stored it.
  std::optional<Batch> m_next;

  std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_woken = false;
  bool m_stop = false;
  bool m_finished = false;
  RecordsDb* m_busy = nullptr;  // running a statement; a stop past its drain cancels it
  std::chrono::steady_clock::time_point m_drainUntil;
  ForwarderStatus m_status;
  std::thread m_thread;
};

}  // namespace qx
