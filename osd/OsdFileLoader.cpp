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

}  // namespace

OsdFileText ReadOsdFile(const std::string& path) {
  // A pipe with no writer must not hang the page.
  const int fd = OpenForReading(path);
  if (fd < 0) return {{}, ReadFailure(path, std::strerror(errno))};
  struct stat status {};
  const bool statFailed = ::fstat(fd, &status) != 0;
  if (statFailed || !S_ISREG(status.st_mode)) {
    const int error = statFailed ? errno : S_ISDIR(status.st_mode) ? EISDIR : 0;
    ::close(fd);
    return {{}, ReadFailure(path, error ? std::strerror(error) : "Not a regular file")};
  }
  if (static_cast<std::uintmax_t>(status.st_size) > kMaxOsdFileBytes) {
    ::close(fd);
    return {{}, ReadFailure(path, TooLargeReason())};
  }
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(::fdopen(fd, "rb"), &std::fclose);
  if (!file) {
    ::close(fd);
    return {{}, ReadFailure(path, std::strerror(errno))};
  }

  // Read in chunks: a file that grows while it is read is cut off at the same limit.
  std::array<char, 64 * 1024> chunk;
  std::string text;
  std::uintmax_t total = 0;
  while (true) {
    const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), file.get());
    if (got == 0) break;
    total += got;
    if (total > kMaxOsdFileBytes) return {{}, ReadFailure(path, TooLargeReason())};
    if (!AppendWithoutSeparators({chunk.data(), got}, text)) return {std::move(text), {}};
  }
  if (std::ferror(file.get())) return {{}, ReadFailure(path, std::strerror(errno))};
  return {std::move(text), {}};
}

std::string OsdTextFromBytes(std::string_view bytes) {
  std::string text;
  AppendWithoutSeparators(bytes, text);
  return text;
}

}  // namespace qx
