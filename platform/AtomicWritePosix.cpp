/*
 * Writes the new content to a temporary file, syncs it and renames it over the target. The
 * temporary lies in the target's folder because rename works only within one file system. A
 * failure on the way removes the temporary.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/AtomicWrite.h"

namespace qx {
namespace {

bool WriteAll(int fd, const std::vector<std::uint8_t>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0) return false;
    // A write may take only part of the bytes; the next one goes on from there.
    done += static_cast<std::size_t>(wrote);
  }
  return true;
}

// The mode a newly created file gets; an existing file keeps its own.
mode_t TargetMode(const std::string& path) {
  struct stat existing {};
  if (::stat(path.c_str(), &existing) == 0) return existing.st_mode & 07777;
  // umask can be read only by setting it, so the next call restores it. A mask of 022 gives 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

bool ReplaceFileWhole(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string& error) {
  const std::filesystem::path target(path);
  const auto directory = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  std::string temporary = (directory / ("." + target.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  // mkstemp creates the file for its owner alone, so the mode is set before the rename makes it
  // visible under the target's name.
  const bool ok = ::fchmod(fd, TargetMode(path)) == 0 && WriteAll(fd, bytes) && ::fsync(fd) == 0;
  // Saved at once, as close may change errno.
  const int writeErrno = errno;
  const bool closed = ::close(fd) == 0;
  if (ok && closed && ::rename(temporary.c_str(), path.c_str()) == 0) return true;
  error = std::strerror(ok && closed ? errno : writeErrno);
  ::unlink(temporary.c_str());
  return false;
}

}  // namespace qx
