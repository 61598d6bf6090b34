#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/FileAccess.h"

namespace qx {

int OpenForReading(const std::string& path) { return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); }

// Never blocking: a FIFO without a reader fails at once (ENXIO) instead of
// waiting in the open for ever; callers refuse what is not a regular file.
int OpenForAppending(const std::string& path) {
  return ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644);
}

std::int64_t FileSizeOf(int fd) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 ? static_cast<std::int64_t>(info.st_size) : -1;
}

bool TruncateFile(int fd, std::int64_t size) {
  int result;
  do result = ::ftruncate(fd, static_cast<off_t>(size));
  while (result != 0 && errno == EINTR);
  return result == 0;
}

bool SyncFile(int fd) { return ::fsync(fd) == 0; }

bool ReadByteAt(const std::string& path, std::int64_t offset, char& byte) {
  const int fd = OpenForReading(path);
  if (fd < 0) return false;
  const bool read = ::pread(fd, &byte, 1, static_cast<off_t>(offset)) == 1;
  ::close(fd);
  return read;
}

// File names are bytes here; they are passed on unchanged, valid UTF-8 or not.
std::filesystem::path NativePath(const std::string& path) { return std::filesystem::path(path); }
std::string Utf8Path(const std::filesystem::path& path) { return path.string(); }

}  // namespace qx
