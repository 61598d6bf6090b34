/*
 * Reads a firmware file into memory and tells its format from its extension. ReadFirmwareFile
 * opens the path first and then asks the open descriptor for type and size, so what is checked is
 * the same file that is read, even if the path is replaced meanwhile. The size is held against the
 * caller's limit before any buffer is allocated, and the descriptor closes itself on every return.
 */
#include "image/FirmwareFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "image/HugePages.h"
#include "platform/FileAccess.h"

namespace qx {
namespace {

using Status = FirmwareFileRead::Status;

FirmwareFileRead Failure(int error) { return {Status::kFailed, nullptr, 0, std::strerror(error)}; }

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : m_fd(fd) {}
  ~FileDescriptor() {
    if (m_fd >= 0) ::close(m_fd);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return m_fd; }

 private:
  int m_fd;
};

// Reads up to `size` bytes; a file that shrank meanwhile gives what it holds.
bool ReadUpTo(int fd, std::size_t size, FirmwareFileRead& file) {
  file.data.reset(new char[size]);
  AdviseHugePages(file.data.get(), size);
  std::size_t done = 0;
  // One read may deliver less than asked, so `done` carries the position. A signal that interrupts
  // the read is no failure and the same request is repeated; zero bytes mean the end of the file,
  // and without that break a shrunken file would loop forever.
  while (done < size) {
    const ssize_t got = ::read(fd, file.data.get() + done, size - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  file.size = done;
  return true;
}

}  // namespace

std::string LowerExtension(const std::string& path) {
  const std::size_t nameStart = path.find_last_of("/\\");
  const std::size_t dot = path.rfind('.');
  // A dot before the last separator belongs to a directory: in "a.b/fw" the dot is at 1 and the
  // separator at 3, so the result is empty.
  if (dot == std::string::npos || (nameStart != std::string::npos && dot < nameStart)) return {};
  std::string extension = path.substr(dot + 1);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
  return extension;
}

FirmwareFormat FirmwareFormatOf(const std::string& extension) {
  if (extension == "hex") return FirmwareFormat::kHex;
  if (extension == "bin") return FirmwareFormat::kBin;
  if (extension == "txt") return FirmwareFormat::kTxt;
  return FirmwareFormat::kOther;
}

FirmwareFileRead ReadFirmwareFile(const std::string& path, std::size_t maxBytes, bool readContents) {
  // A named pipe cannot hold the open; it is refused below.
  const FileDescriptor fd(OpenForReading(path));
  if (fd.get() < 0) return Failure(errno);
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0) return Failure(errno);
  if (S_ISDIR(status.st_mode)) return Failure(EISDIR);
  if (!S_ISREG(status.st_mode)) return {Status::kFailed, nullptr, 0, "Not a regular file"};
  FirmwareFileRead result{Status::kRead, nullptr, 0, {}};
  if (!readContents) return result;
  const auto size = static_cast<std::uint64_t>(status.st_size);
  // Compared in 64 bits before the cast below, so the narrowing to size_t cannot lose anything.
  if (size > maxBytes) return {Status::kTooLarge, nullptr, 0, {}};
  if (!ReadUpTo(fd.get(), static_cast<std::size_t>(size), result)) return Failure(errno);
  return result;
}

std::span<char> TextUpToFirstZero(std::span<char> contents) {
  const void* zero = std::memchr(contents.data(), 0, contents.size());
  return zero ? contents.first(static_cast<std::size_t>(static_cast<const char*>(zero) - contents.data())) : contents;
}

}  // namespace qx
