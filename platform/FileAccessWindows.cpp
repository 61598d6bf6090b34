#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>

#include "platform/FileAccess.h"
#include "platform/WideText.h"

namespace qx {

int OpenForReading(const std::string& path) {
  const std::wstring wide = Widen(path);
  const int fd = _wopen(wide.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  if (fd < 0 && errno == EACCES) {
    // Windows refuses a folder as a permission problem; say what it is.
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) errno = EISDIR;
  }
  return fd;
}

int OpenForAppending(const std::string& path) {
  return _wopen(Widen(path).c_str(), _O_WRONLY | _O_APPEND | _O_CREAT | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}

std::filesystem::path NativePath(const std::string& path) { return std::filesystem::path(Widen(path)); }
std::string Utf8Path(const std::filesystem::path& path) { return Narrow(path.wstring()); }

}  // namespace qx
