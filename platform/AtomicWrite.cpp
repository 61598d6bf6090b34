/*
 * Resolves a path to the file it finally names and hands that to ReplaceFileWhole, so a symbolic
 * link stays a link and its target gets the new content. An empty target stops the write before
 * any file is touched.
 */
#include "platform/AtomicWrite.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/FileAccess.h"

namespace qx {
namespace {

// The file that writing `path` means; empty, with `error` set, when it is not
// one that may be replaced.
std::string WriteTarget(const std::string& path, std::string& error) {
  std::filesystem::path target = NativePath(path);
  for (int links = 0;; ++links) {
    std::error_code code;
    const auto status = std::filesystem::symlink_status(target, code);
    // A missing file is no error here, since the write may create it.
    if (code && code != std::errc::no_such_file_or_directory) {
      error = code.message();
      return {};
    }
    if (!std::filesystem::is_symlink(status)) {
      if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        error = "not a regular file";
        return {};
      }
      return Utf8Path(target);
    }
    // Forty links are followed; one more is taken for a loop.
    if (links == 40) {
      error = std::strerror(ELOOP);
      return {};
    }
    const auto next = std::filesystem::read_symlink(target, code);
    if (code) {
      error = code.message();
      return {};
    }
    // A relative link counts from its own folder: /a/link pointing to b.bin becomes /a/b.bin.
    target = next.is_absolute() ? next : target.parent_path() / next;
  }
}

}  // namespace

bool WriteFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string& error) {
  const std::string target = WriteTarget(path, error);
  return !target.empty() && ReplaceFileWhole(target, bytes, error);
}

}  // namespace qx
