// The records file's size, cut and sync on Windows (the file opening itself is in FileAccessWindows.cpp).
#include <io.h>
#include <sys/stat.h>

#include "platform/FileAccess.h"

namespace qx {

std::int64_t FileSizeOf(int fd) {
  struct _stat64 info {};
  return _fstat64(fd, &info) == 0 ? static_cast<std::int64_t>(info.st_size) : -1;
}

bool TruncateFile(int fd, std::int64_t size) { return _chsize_s(fd, size) == 0; }

bool SyncFile(int fd) { return _commit(fd) == 0; }

bool ReadByteAt(const std::string& path, std::int64_t offset, char& byte) {
  const int fd = OpenForReading(path);
  if (fd < 0) return false;
  const bool read = _lseeki64(fd, offset, SEEK_SET) == offset && _read(fd, &byte, 1) == 1;
  _close(fd);
  return read;
}

}  // namespace qx
