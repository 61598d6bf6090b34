// qxprog convert: a firmware file of any format to the raw padded image the
// burn streams.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "cli/Command.h"
#include "cli/OfflinePage.h"
#include "image/FirmwareLoad.h"

namespace qx::cli {
namespace {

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

// The file that writing `path` means: a symbolic link stands for its target
// (which may not exist yet). Empty, with `error` set, when that is something
// other than a regular file, which the rename below would replace.
std::string WriteTarget(const std::string& path, std::string& error) {
  std::filesystem::path target(path);
  for (int links = 0;; ++links) {
    std::error_code code;
    const auto status = std::filesystem::symlink_status(target, code);
    if (code && code != std::errc::no_such_file_or_directory) {
      error = code.message();
      return {};
    }
    if (!std::filesystem::is_symlink(status)) {
      if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        error = "not a regular file";
        return {};
      }
      return target.string();
    }
    if (links == 40) {
      error = std::strerror(ELOOP);
      return {};
    }
    const auto next = std::filesystem::read_symlink(target, code);
    if (code) {
      error = code.message();
      return {};
    }
    target = next.is_absolute() ? next : target.parent_path() / next;
  }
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

int RunConvert(const std::string& file, const std::string& out) {
  if (file == out || SameFile(file, out)) return UsageError("convert", "OUT is FILE itself; it is never overwritten");
  // The page's loader without the page: the data dump and version line are not wanted here.
  const auto load = LoadFirmwareFile(file);
  if (load.outcome == FirmwareLoad::Outcome::kRefused) {
    if (!load.detail.empty()) std::cerr << "qxprog: " << file << ": " << load.detail << "\n";
    std::cerr << load.message << "\n";
    return kExitFailed;
  }
  if (load.outcome == FirmwareLoad::Outcome::kNotFirmware) {
    std::cerr << "qxprog: " << file << ": " << kNotFirmwareText << "\n";
    return kExitFailed;
  }
  const auto& image = load.image.bytes;
  std::string error;
  const std::string target = WriteTarget(out, error);
  if (target.empty() || !WriteAtomically(target, image, error)) {
    std::cerr << "qxprog: cannot write " << out << ": " << error << "\n";
    return kExitFailed;
  }
  std::cout << out << ": " << image.size() << " bytes\n";
  return kExitOk;
}

struct ConvertArgs {
  std::string file;
  std::string out;
};

CommandRun DefineConvert(CLI::App& command) {
  auto args = std::make_shared<ConvertArgs>();
  command.add_option("FILE", args->file, "the firmware file (.hex, .bin or .txt)")->required();
  command.add_option("OUT", args->out, "the raw image to write; replaced whole or not at all")->required();
  return [args](const GlobalOptions&) { return RunConvert(args->file, args->out); };
}

const bool kRegistered = RegisterCommand(
    {"convert", "write the image loaded from FILE (hex, bin or txt) to OUT as raw bytes", DefineConvert});

}  // namespace
}  // namespace qx::cli
