#include <fcntl.h>
#include <io.h>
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

std::filesystem::path NativePath(const std::string& path) { return std::filesystem::path(Widen(path)); }

}  // namespace qx
