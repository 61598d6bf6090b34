#include <fcntl.h>

#include "platform/FileAccess.h"

namespace qx {

int OpenForReading(const std::string& path) { return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); }

// File names are bytes here; they are passed on unchanged, valid UTF-8 or not.
std::filesystem::path NativePath(const std::string& path) { return std::filesystem::path(path); }

}  // namespace qx
