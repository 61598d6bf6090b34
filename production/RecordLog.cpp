#include "production/RecordLog.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/FileAccess.h"

#ifdef _WIN32
#include <io.h>
#define fsync _commit
#endif

namespace qx {

RecordLog::~RecordLog() {
  if (m_fd >= 0) ::close(m_fd);
}

bool RecordLog::Open(const std::string& path, std::string& error) {
  const int fd = OpenForAppending(path);
  struct stat info {};
  if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    error = "cannot write the records file " + path + ": " + (fd < 0 ? std::strerror(errno) : "not a regular file");
    if (fd >= 0) ::close(fd);
    return false;
  }
  std::lock_guard lock(m_mutex);
  if (m_fd >= 0) ::close(m_fd);
  m_fd = fd;
  m_path = path;
  return true;
}

bool RecordLog::Append(const BoardRecord& record, std::string& error) {
  std::lock_guard lock(m_mutex);
  if (m_fd < 0) return true;
  const std::string line = RecordJson(record) + "\n";
  // One write per line: with O_APPEND the line lands whole after what is there.
  std::size_t done = 0;
  while (done < line.size()) {
    const auto wrote = ::write(m_fd, line.data() + done, line.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      error = "cannot write the records file " + m_path + ": " + std::strerror(wrote < 0 ? errno : ENOSPC);
      return false;
    }
    done += static_cast<std::size_t>(wrote);
  }
  if (::fsync(m_fd) != 0) {
    error = "cannot sync the records file " + m_path + ": " + std::strerror(errno);
    return false;
  }
  if (m_appended) m_appended();
  return true;
}

void RecordLog::SetAppendedHook(std::function<void()> hook) {
  std::lock_guard lock(m_mutex);
  m_appended = std::move(hook);
}

}  // namespace qx
