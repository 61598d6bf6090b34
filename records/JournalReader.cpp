/*
 * Reads whole lines from a journal through one open descriptor, at offsets the caller gives. Open
 * has to succeed first; until then the sizes are 0 and the reads return false. Read gives each
 * line together with the position just after it, and passing the last of these back as `from`
 * continues the reading, since the reader itself keeps no place between calls.
 */
#include "records/JournalReader.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/FileAccess.h"

#ifdef _WIN32
#include <io.h>
#define QX_CLOSE _close
#else
#include <unistd.h>
#define QX_CLOSE ::close
#endif

namespace qx {
namespace {

constexpr std::size_t kChunk = 1 << 20;

std::string ReadError(const std::string& path, const std::string& why) {
  return "cannot read the records file " + path + ": " + why;
}

}  // namespace

JournalReader::~JournalReader() {
  if (m_fd >= 0) QX_CLOSE(m_fd);
}

bool JournalReader::Open(std::string& error) {
  const int fd = OpenForReading(m_path);
  if (fd < 0) {
    error = ReadError(m_path, std::strerror(errno));
    return false;
  }
  FileIdentity identity;
  if (!IsRegularFile(fd) || !IdentityOf(fd, identity)) {
    QX_CLOSE(fd);
    error = ReadError(m_path, "not a regular file");
    return false;
  }
  // The old file is closed only once the new one has passed its checks, so a failed Open leaves
  // the reader as it was.
  if (m_fd >= 0) QX_CLOSE(m_fd);
  m_fd = fd;
  m_identity = identity;
  return true;
}

std::uint64_t JournalReader::Size() const {
  const std::int64_t size = m_fd < 0 ? 0 : FileSizeOf(m_fd);
  return size < 0 ? 0 : static_cast<std::uint64_t>(size);
}

std::uint64_t JournalReader::SyncedSize() const {
  if (m_fd < 0) return 0;
  const bool locked = LockFileShared(m_fd);
  const std::uint64_t size = Size();
  if (locked) UnlockFile(m_fd);
  return size;
}

bool JournalReader::Replaced() const {
  return m_fd >= 0 && WhatPathHolds(m_path, m_fd) != PathHolds::TheOpenFile;
}

bool JournalReader::Read(const JournalPosition& from, std::uint64_t upTo, std::size_t maxLines,
                         std::size_t maxBytes, bool takeUnendedLine, std::vector<JournalLine>& lines,
                         std::string& error) const {
  lines.clear();
  if (m_fd < 0) {
    error = ReadError(m_path, "not open");
    return false;
  }
  JournalPosition at = from;
  std::uint64_t readTo = from.offset;
  std::string buffer;
  std::size_t start = 0, bytes = 0;
  bool ended = false;
  // The byte limit is tested before each line, so the line that crosses it is still returned, and
  // the first is taken however long it is.
  while (lines.size() < maxLines && (lines.empty() || bytes < maxBytes)) {
    const std::size_t end = buffer.find('\n', start);
    if (end == std::string::npos) {
      if (ended) break;
      // Used lines are dropped and the partial one moves to the front, where the next chunk
      // completes it; a line longer than a chunk grows over several rounds.
      buffer.erase(0, start);
      start = 0;
      // The inner min keeps the subtraction from wrapping when `from` lies past `upTo`; `want` is
      // then 0 and the loop ends.
      const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, upTo - std::min(upTo, readTo)));
      const std::size_t had = buffer.size();
      buffer.resize(had + want);
      const std::int64_t got = want ? ReadFileAt(m_fd, readTo, buffer.data() + had, want) : 0;
      if (got < 0) {
        error = ReadError(m_path, std::strerror(errno));
        return false;
      }
      buffer.resize(had + static_cast<std::size_t>(got));
      readTo += static_cast<std::uint64_t>(got);
      // A short read is not yet the end; only one that brings nothing is.
      ended = got == 0;
      continue;
    }
    std::string text = buffer.substr(start, end - start);
    if (!text.empty() && text.back() == '\r') text.pop_back();
    // The position counts raw bytes, line end included: "ab\r\n" at offset 0 gives the text "ab"
    // and a next offset of 4.
    at.offset += end + 1 - start;
    bytes += end + 1 - start;
    ++at.line;
    lines.push_back({std::move(text), at.line, at});
    start = end + 1;
  }
  // Once `ended` is set, no '\n' is left in the buffer, so the rest is one unended line. After a
  // stop at a limit it could be whole lines or a part of one.
  if (takeUnendedLine && ended && lines.size() < maxLines && start < buffer.size()) {
    at.offset += buffer.size() - start;
    ++at.line;
    lines.push_back({buffer.substr(start), at.line, at});
  }
  return true;
}

bool JournalReader::CountLines(const JournalPosition& from, std::uint64_t upTo, std::uint64_t& count,
                               std::uint64_t& endOffset, std::string& error) const {
  count = 0;
  endOffset = from.offset;
  if (m_fd < 0) {
    error = ReadError(m_path, "not open");
    return false;
  }
  std::string buffer(kChunk, '\0');
  for (std::uint64_t read = from.offset; read < upTo;) {
    const std::int64_t got =
        ReadFileAt(m_fd, read, buffer.data(), static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, upTo - read)));
    if (got < 0) {
      error = ReadError(m_path, std::strerror(errno));
      return false;
    }
    if (got == 0) break;
    for (std::int64_t i = 0; i < got; ++i)
      if (buffer[static_cast<std::size_t>(i)] == '\n') {
        ++count;
        // Moves only at a line end, so an unended tail is left out: "a\nbc\nd" gives a count of 2
        // and an end offset of 5.
        endOffset = read + static_cast<std::uint64_t>(i) + 1;
      }
    read += static_cast<std::uint64_t>(got);
  }
  return true;
}

bool JournalReader::BytesBefore(std::uint64_t end, std::size_t size, std::string& bytes) const {
  // Without the second test, `end - size` would wrap round to a huge offset.
  if (m_fd < 0 || end < size) return false;
  bytes.assign(size, '\0');
  return ReadFileAt(m_fd, end - size, bytes.data(), size) == static_cast<std::int64_t>(size);
}

}  // namespace qx
