// qxprog convert: a firmware file of any format to the raw padded image the
// burn streams.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "cli/Command.h"
#include "cli/OfflinePage.h"
#include "image/FirmwareLoad.h"

namespace qx::cli {
namespace {

int RunConvert(CommandContext& context);
const CommandInfo kConvert{"convert", "FILE OUT",
                           "write the image loaded from FILE (hex, bin or txt) to OUT as raw bytes", RunConvert};
const bool kRegistered = RegisterCommand(kConvert);

bool WriteAll(int fd, const std::vector<std::uint8_t>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0) return false;
    done += static_cast<std::size_t>(wrote);
  }
  return true;
}

// The mode a newly created file gets; an existing file keeps its own.
mode_t TargetMode(const std::string& path) {
  struct stat existing {};
  if (::stat(path.c_str(), &existing) == 0) return existing.st_mode & 07777;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// Writes a temporary file next to `path` and renames it over `path`, so that
// readers see the old file or the whole new one, never a part.
bool WriteAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string& error) {
  const std::filesystem::path target(path);
  const auto directory = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  std::string temporary = (directory / ("." + target.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  const bool ok = ::fchmod(fd, TargetMode(path)) == 0 && WriteAll(fd, bytes) && ::fsync(fd) == 0;
  const int writeErrno = errno;
  const bool closed = ::close(fd) == 0;
  if (ok && closed && ::rename(temporary.c_str(), path.c_str()) == 0) return true;
  error = std::strerror(ok && closed ? errno : writeErrno);
  ::unlink(temporary.c_str());
  return false;
}

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ignored;
  return std::filesystem::equivalent(a, b, ignored);
}

int RunConvert(CommandContext& context) {
  const auto& args = context.args;
  for (const auto& arg : args)
    if (arg.size() > 1 && arg[0] == '-') return UsageError(kConvert, "unknown option \"" + arg + "\"");
  if (args.size() != 2) return UsageError(kConvert, args.size() < 2 ? "missing FILE or OUT" : "too many arguments");
  const std::string& file = args[0];
  const std::string& out = args[1];
  if (file == out || SameFile(file, out)) return UsageError(kConvert, "OUT is FILE itself; it is never overwritten");
  // The page's loader without the page: the data dump and version line are not wanted here.
  const auto load = LoadFirmwareFile(file);
  if (load.outcome == FirmwareLoad::Outcome::kRefused) {
    std::cerr << load.message << "\n";
    return kExitFailed;
  }
  if (load.outcome == FirmwareLoad::Outcome::kNotFirmware) {
    std::cerr << "qxprog: " << file << ": " << kNotFirmwareText << "\n";
    return kExitFailed;
  }
  const auto& image = load.image.bytes;
  std::string error;
  if (!WriteAtomically(out, image, error)) {
    std::cerr << "qxprog: cannot write " << out << ": " << error << "\n";
    return kExitFailed;
  }
  std::cout << out << ": " << image.size() << " bytes\n";
  return kExitOk;
}

}  // namespace
}  // namespace qx::cli
