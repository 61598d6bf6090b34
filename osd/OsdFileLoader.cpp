#include "osd/OsdFileLoader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/FileAccess.h"
#include "i18n/Translate.h"

namespace qx {
namespace {

std::string ReadFailure(const std::string& path, const std::string& reason) {
  return FormatText(Tr("CUpdateOSD", "读取 %1 文件失败！%2"), {path, reason});
}

std::string TooLargeReason() {
  return "File too large (the limit is " + std::to_string(kMaxOsdFileBytes >> 20) + " MiB)";
}

// Appends one chunk of file bytes without the separators; false once the
// chunk holds the zero byte that ends the text.
bool AppendWithoutSeparators(std::string_view chunk, std::string& text) {
  const auto end = chunk.find('\0');
  for (char c : chunk.substr(0, end))
    if (c != '\r' && c != '\n' && c != ' ') text.push_back(c);
  return end == std::string_view::npos;
}

// The file open for reading, or its failure: a folder, a device, a pipe or a
// file over the limit is refused before any byte is read.
struct OpenedOsdFile {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file{nullptr, &std::fclose};
  std::string failure;
};

OpenedOsdFile OpenOsdFile(const std::string& path) {
  OpenedOsdFile opened;
  // A pipe with no writer must not hang the page.
  const int fd = OpenForReading(path);
  if (fd < 0) {
    opened.failure = ReadFailure(path, std::strerror(errno));
    return opened;
  }
  struct stat status {};
  const bool statFailed = ::fstat(fd, &status) != 0;
  if (statFailed || !S_ISREG(status.st_mode)) {
    const int error = statFailed ? errno : S_ISDIR(status.st_mode) ? EISDIR : 0;
    ::close(fd);
    opened.failure = ReadFailure(path, error ? std::strerror(error) : "Not a regular file");
    return opened;
  }
  if (static_cast<std::uintmax_t>(status.st_size) > kMaxOsdFileBytes) {
    ::close(fd);
    opened.failure = ReadFailure(path, TooLargeReason());
    return opened;
  }
  opened.file.reset(::fdopen(fd, "rb"));
  if (!opened.file) {
    opened.failure = ReadFailure(path, std::strerror(errno));
    ::close(fd);
  }
  return opened;
}

}  // namespace

OsdFileText ReadOsdFile(const std::string& path) {
  const OpenedOsdFile opened = OpenOsdFile(path);
  if (!opened.file) return {{}, opened.failure};
  std::FILE* const file = opened.file.get();

  // Read in chunks: a file that grows while it is read is cut off at the same limit.
  std::array<char, 64 * 1024> chunk;
  std::string text;
  std::uintmax_t total = 0;
  while (true) {
    const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), file);
    if (got == 0) break;
    total += got;
    if (total > kMaxOsdFileBytes) return {{}, ReadFailure(path, TooLargeReason())};
    if (!AppendWithoutSeparators({chunk.data(), got}, text)) return {std::move(text), {}};
  }
  if (std::ferror(file)) return {{}, ReadFailure(path, std::strerror(errno))};
  return {std::move(text), {}};
}

OsdFileText ReadOsdFileBytes(const std::string& path) {
  const OpenedOsdFile opened = OpenOsdFile(path);
  if (!opened.file) return {{}, opened.failure};
  std::array<char, 64 * 1024> chunk;
  std::string bytes;
  while (const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), opened.file.get())) {
    bytes.append(chunk.data(), got);
    if (bytes.size() > kMaxOsdFileBytes) return {{}, ReadFailure(path, TooLargeReason())};
  }
  if (std::ferror(opened.file.get())) return {{}, ReadFailure(path, std::strerror(errno))};
  return {std::move(bytes), {}};
}

std::string OsdTextFromBytes(std::string_view bytes) {
  std::string text;
  AppendWithoutSeparators(bytes, text);
  return text;
}

}  // namespace qx
