#include <fcntl.h>

#include "platform/FileAccess.h"

namespace qx {

int OpenForReading(const std::string& path) { return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); }

int OpenForAppending(const std::string& path) {
  return ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
}

// File names are bytes here; they are passed on unchanged, valid UTF-8 or not.
std::filesystem::path NativePath(const std::string& path) { return std::filesystem::path(path); }
std::string Utf8Path(const std::filesystem::path& path) { return path.string(); }

}  // namespace qx
