/*
 * Checks the files a job burns and shortens long paths for messages. CheckReadable asks the system
 * about a path, while CheckFirmwareLoads runs the loader on the private copy and words its fault
 * with the source's name. Both give false with a text in `error`.
 */
#include "production/InputFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "image/FirmwareLoad.h"
#include "platform/FileAccess.h"
#include "production/ImageSnapshot.h"

namespace qx {
namespace {

constexpr std::size_t kShownHead = 40;
constexpr std::size_t kShownTail = 60;

// UTF-8 continuation bytes have 10 as their top two bits.
bool Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// `text` with its first mention of `from` as `to`.
std::string Replaced(const std::string& text, const std::string& from, const std::string& to) {
  const auto at = from.empty() ? std::string::npos : text.find(from);
  if (at == std::string::npos) return text;
  return text.substr(0, at) + to + text.substr(at + from.size());
}

}  // namespace

// Up to 103 bytes are shown whole. Of a 150-byte path the first 40 and the last 60 bytes stay,
// from offset 90. When a cut falls inside a character, the head moves back and the tail moves on,
// so the result is never longer than 103 bytes.
std::string ShownName(const std::string& path) {
  if (path.size() <= kShownHead + kShownTail + 3) return path;
  std::size_t head = kShownHead;
  while (head > 0 && Continuation(path[head])) --head;
  std::size_t tail = path.size() - kShownTail;
  while (tail < path.size() && Continuation(path[tail])) ++tail;
  return path.substr(0, head) + "..." + path.substr(tail);
}

std::string WithShownName(const std::string& text, const std::string& path) {
  return Replaced(text, path, ShownName(path));
}

bool CheckReadable(const std::string& path, std::string& error) {
  // Opened as the loaders open it: a pipe without a writer does not hang the check.
  const int fd = OpenForReading(path);
  // errno is saved at once, before another call can change it.
  int reason = fd < 0 ? errno : 0;
  bool regular = false;
  if (fd >= 0) {
    struct stat status {};
    if (::fstat(fd, &status) != 0)
      reason = errno;
    else if (S_ISDIR(status.st_mode))
      reason = EISDIR;
    else
      regular = S_ISREG(status.st_mode);
    ::close(fd);
  }
  if (fd >= 0 && regular && !reason) return true;
  // A reason of 0 here means the file opened and was examined, but is something like a pipe or a
  // device.
  const std::string why = reason == ENOENT    ? "no such file"
                          : reason == EISDIR  ? "a folder, not a file"
                          : reason            ? std::strerror(reason)
                                              : "not a regular file";
  error = "cannot read " + ShownName(path) + ": " + why;
  return false;
}

// The loader sees the copy's path, which would mean nothing to an operator, so its first mention
// is swapped for the source's name.
bool CheckFirmwareLoads(const ImageSnapshot& image, std::string& error) {
  const FirmwareLoad load = LoadFirmwareFile(image.CopyPath());
  if (load.outcome == FirmwareLoad::Outcome::kLoaded) return true;
  const std::string shown = ShownName(image.SourcePath());
  if (load.outcome == FirmwareLoad::Outcome::kNotFirmware)
    error = shown + ": not a firmware file (.hex, .bin or .txt)";
  else
    error = Replaced(load.message, image.CopyPath(), shown) + " (" + shown +
            (load.detail.empty() ? "" : ", " + load.detail) + ")";
  return false;
}

}  // namespace qx
