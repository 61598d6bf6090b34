#include "production/RecordLog.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/FileAccess.h"
#include "platform/FileLock.h"

namespace qx {
namespace {

// A path rotated this many times while one line waits for its file: the line goes to the last file opened.
constexpr int kRotationChecks = 3;

std::string WriteError(const std::string& path, const std::string& why) {
  return "cannot write the records file " + path + ": " + why;
}

// A pipe, socket or device at the path is refused before it is opened: opening
// a FIFO for writing waits for a reader, and a device is no place for records.
bool IsRegularOrAbsent(const std::string& path, std::string& why) {
  std::error_code ec;
  const auto status = std::filesystem::status(NativePath(path), ec);
  if (status.type() == std::filesystem::file_type::not_found) return true;
  if (ec) {
    why = ec.message();
    return false;
  }
  if (std::filesystem::is_regular_file(status)) return true;
  why = std::filesystem::is_directory(status) ? std::strerror(EISDIR) : "not a regular file";
  return false;
}

// Other processes appending to the same journal, and forwarders reading it,
// wait while a line is written and synced or cut back: a cut-back never
// takes another writer's line, and a reader never sees a line not yet synced.
// A line is never written without it: two writers would cut each other's lines.
class JournalWriteLock {
 public:
  explicit JournalWriteLock(int fd) : m_fd(fd), m_locked(LockFileExclusive(fd)) {}
  ~JournalWriteLock() {
    if (m_locked) UnlockFile(m_fd);
  }
  JournalWriteLock(const JournalWriteLock&) = delete;
  JournalWriteLock& operator=(const JournalWriteLock&) = delete;
  bool Held() const { return m_locked; }

 private:
  int m_fd;
  bool m_locked;
};

std::string LockError(const std::string& path) {
  return "cannot lock the records file " + path + ": " + std::strerror(errno) +
         " (another writer could cut this station's lines)";
}

}  // namespace

RecordLog::~RecordLog() {
  if (m_fd >= 0) ::close(m_fd);
}

bool RecordLog::Open(const std::string& path, std::string& error) {
  std::lock_guard lock(m_mutex);
  return OpenLocked(path, error);
}

bool RecordLog::OpenLocked(const std::string& path, std::string& error) {
  std::string why;
  if (path.empty()) {
    error = WriteError(path, "no file name");
    return false;
  }
  if (!IsRegularOrAbsent(path, why)) {
    error = WriteError(path, why);
    return false;
  }
  std::error_code unknown;
  const bool existed = std::filesystem::exists(NativePath(path), unknown) || unknown;
  const int fd = OpenForAppending(path);
  struct stat info {};
  // Checked again on the descriptor: the path may have changed since.
  if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    error = WriteError(path, fd < 0 ? std::strerror(errno) : "not a regular file");
    if (fd >= 0) ::close(fd);
    return false;
  }
  // A file the system will not lock is refused before any board is burned, not at its first record.
  if (!JournalWriteLock(fd).Held()) {
    error = LockError(path);
    ::close(fd);
    return false;
  }
  if (m_fd >= 0) ::close(m_fd);
  m_fd = fd;
  m_path = path;
  m_created = !existed;
  return true;
}

void RecordLog::DiscardIfUnused() {
  std::lock_guard lock(m_mutex);
  if (m_fd < 0 || !m_created || m_written || FileSizeOf(m_fd) != 0) return;
  ::close(m_fd);
  m_fd = -1;
  std::error_code ignored;
  std::filesystem::remove(NativePath(m_path), ignored);
  m_path.clear();  // nothing more goes to it, as before Open
}

bool RecordLog::Append(const BoardRecord& record, std::string& error) {
  std::lock_guard lock(m_mutex);
  if (m_path.empty()) return true;
  if (m_sealed) {
    error = WriteError(m_path, "the run was abandoned");
    return false;
  }
  const std::string line = RecordJson(record) + "\n";
  // The path is checked while the file is locked: a forwarder that saw the
  // rotation and then read the old file under its lock has every line of it.
  // A path rotated again between two checks is followed again.
  for (int attempt = 0;; ++attempt) {
    if (m_fd < 0 && !OpenLocked(m_path, error)) return false;  // the next line tries again
    {
      const JournalWriteLock fileLock(m_fd);
      if (!fileLock.Held()) {
        error = LockError(m_path);
        return false;
      }
      // Where the system cannot tell, the file we have is kept.
      if (attempt == kRotationChecks || WhatPathHolds(m_path, m_fd) != PathHolds::AnotherOrNone)
        return WriteLineLocked(line, error);
    }
    // Closed before the new one is made: on Windows a file deleted while open
    // keeps its name until its last handle closes.
    ::close(m_fd);
    m_fd = -1;
  }
}

// Called with the file locked.
bool RecordLog::WriteLineLocked(const std::string& text, std::string& error) {
  const std::int64_t start = FileSizeOf(m_fd);
  if (start < 0) {
    error = WriteError(m_path, std::strerror(errno));
    return false;
  }
  // A last line without its end (a crash, another program) gets one, so this
  // line is never glued onto it.
  std::string line;
  char last = '\n';
  if (start > 0 && ReadByteAt(m_path, start - 1, last) && last != '\n') line = "\n";
  line += text;
  std::size_t done = 0;
  while (done < line.size()) {
    const auto wrote = ::write(m_fd, line.data() + done, static_cast<unsigned>(line.size() - done));
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      error = WriteError(m_path, std::strerror(wrote < 0 ? errno : ENOSPC));
      // No fragment may stay for the next line to be glued onto.
      TruncateFile(m_fd, start);
      return false;
    }
    done += static_cast<std::size_t>(wrote);
  }
  if (!(m_sync ? m_sync(m_fd) : SyncFile(m_fd))) {
    // Not known to be on the disk: the line is taken back and the board fails,
    // so the file never says pass for a board reported as failed.
    error = "cannot sync the records file " + m_path + ": " + std::strerror(errno);
    TruncateFile(m_fd, start);
    SyncFile(m_fd);
    return false;
  }
  m_written = true;
  if (m_appended) m_appended();
  return true;
}

void RecordLog::SetSync(std::function<bool(int fd)> sync) {
  std::lock_guard lock(m_mutex);
  m_sync = std::move(sync);
}

void RecordLog::Seal() {
  std::lock_guard lock(m_mutex);
  m_sealed = true;
}

void RecordLog::SetAppendedHook(std::function<void()> hook) {
  std::lock_guard lock(m_mutex);
  m_appended = std::move(hook);
}

}  // namespace qx
