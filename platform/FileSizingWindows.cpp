// The records file's size, cut and sync on Windows (the file opening itself is in FileAccessWindows.cpp).
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include "platform/FileAccess.h"

namespace qx {

std::int64_t FileSizeOf(int fd) {
  struct _stat64 info {};
  return _fstat64(fd, &info) == 0 ? static_cast<std::int64_t>(info.st_size) : -1;
}

// The records file is opened for appending data only, which cannot cut it:
// a second handle with write access to the same file does.
bool TruncateFile(int fd, std::int64_t size) {
  const HANDLE appending = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (appending == INVALID_HANDLE_VALUE) return false;
  const HANDLE writing =
      ReOpenFile(appending, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0);
  if (writing == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER end;
  end.QuadPart = size;
  const bool cut = SetFilePointerEx(writing, end, nullptr, FILE_BEGIN) && SetEndOfFile(writing);
  CloseHandle(writing);
  return cut;
}

bool SyncFile(int fd) { return _commit(fd) == 0; }

bool ReadByteAt(const std::string& path, std::int64_t offset, char& byte) {
  const int fd = OpenForReading(path);
  if (fd < 0) return false;
  const bool read = _lseeki64(fd, offset, SEEK_SET) == offset && _read(fd, &byte, 1) == 1;
  _close(fd);
  return read;
}

}  // namespace qx
