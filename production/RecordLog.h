#pragma once
// The records file: one JSON line per board per run, appended and synced to
// disk as each board's run ends, never rewriting what is there. A line is
// whole or absent: a write that fails partway is cut back, and a line is
// never appended onto a previous line that lacks its end.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "production/BoardRecord.h"

namespace qx {

class RecordLog {
 public:
  RecordLog() = default;  // no file: Append does nothing and succeeds
  ~RecordLog();
  RecordLog(const RecordLog&) = delete;
  RecordLog& operator=(const RecordLog&) = delete;

  // Opens (creating) `path` for appending; false with `error` when it cannot
  // be written or locked, or is not a regular file (a pipe, socket or device is refused
  // without being opened for writing), so a run can refuse to start before
  // any board is touched.
  bool Open(const std::string& path, std::string& error);
  // The path opened; empty before Open.
  const std::string& Path() const { return m_path; }
  // Writes and syncs one line under the file's lock; false with `error` when
  // it did not reach the disk or the lock cannot be taken, and then the file
  // holds nothing of it. A file moved away or deleted since the last line
  // (rotation) is left alone and the line goes to the file at the path, made
  // when missing.
  bool Append(const BoardRecord& record, std::string& error);
  // Removes the file when this log made it and nothing was written: a run
  // that refuses to start leaves no empty journal behind.
  void DiscardIfUnused();
  // Blocks every later Append, after any running one has ended: for a process
  // that must end at once without leaving half a line.
  void Seal();
  // How a written line is brought to the disk (the platform's sync unless
  // set); tests make it fail as a failing disk does. False with errno set.
  void SetSync(std::function<bool(int fd)> sync);
  // Called after each line reached the disk, under the log's lock: it must not block.
  void SetAppendedHook(std::function<void()> hook);

 private:
  bool OpenLocked(const std::string& path, std::string& error);
  bool WriteLineLocked(const std::string& line, std::string& error);

  std::mutex m_mutex;
  std::string m_path;
  int m_fd = -1;
  bool m_sealed = false;
  bool m_created = false;  // Open made the file
  bool m_written = false;
  std::function<bool(int fd)> m_sync;
  std::function<void()> m_appended;
};

}  // namespace qx
