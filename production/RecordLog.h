#pragma once
// The records file: one JSON line per board per run, appended and synced to
// disk as each board's run ends, never rewriting what is there.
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
  // be written, so a run can refuse to start before any board is touched.
  bool Open(const std::string& path, std::string& error);
  // Writes and syncs one line; false with `error` when it did not reach the disk.
  bool Append(const BoardRecord& record, std::string& error);
  // Called after each line reached the disk, under the log's lock: it must not block.
  void SetAppendedHook(std::function<void()> hook);

 private:
  std::mutex m_mutex;
  std::string m_path;
  int m_fd = -1;
  std::function<void()> m_appended;
};

}  // namespace qx
