#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstdint>

#include "platform/FileAccess.h"
#include "platform/WideText.h"

namespace qx {

namespace {

// A descriptor over a file handle that every other opener may share, deletion
// and renaming included: the records file can be rotated while a station
// writes it and a forwarder reads it, as on other systems. -1 with errno set.
int OpenShared(const std::string& path, DWORD access, DWORD disposition, int mode) {
  const std::wstring wide = Widen(path);
  const HANDLE file = CreateFileW(wide.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // Windows refuses a folder as a permission problem; say what it is.
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
      errno = EISDIR;
    else if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME)
      errno = ENOENT;
    else if (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION || error == ERROR_WRITE_PROTECT)
      errno = EACCES;
    else
      errno = EIO;
    return -1;
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), mode | _O_BINARY);
  if (fd < 0) CloseHandle(file);
  return fd;
}

}  // namespace

int OpenForReading(const std::string& path) {
  return OpenShared(path, GENERIC_READ, OPEN_EXISTING, _O_RDONLY);
}

// Open for appending data only, never for writing at a position: the system
// then puts each write at the end of the file as one step, so records that
// several processes append at once never overwrite each other. (The C
// runtime's append mode moves to the end and then writes, two steps.) The
// right to read is what LockFileEx asks of the handle that locks the file.
int OpenForAppending(const std::string& path) {
  return OpenShared(path, FILE_APPEND_DATA | FILE_READ_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE, OPEN_ALWAYS,
                    _O_WRONLY);
}

std::filesystem::path NativePath(const std::string& path) { return std::filesystem::path(Widen(path)); }
std::string Utf8Path(const std::filesystem::path& path) { return Narrow(path.wstring()); }

}  // namespace qx
