#pragma once
// Reading a records journal from a byte offset on, in whole lines, while
// stations may still be appending to it. The file stays open, so a journal
// renamed away (rotated) is read to its end before the new one at the path.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/FileLock.h"

namespace qx {

struct JournalPosition {
  std::uint64_t offset = 0;  // bytes from the start of the file
  std::uint64_t line = 0;    // lines before `offset`
};

struct JournalLine {
  std::string text;         // without its line end
  std::uint64_t number = 0;  // 1 for the file's first line
  JournalPosition next;      // just after this line
};

class JournalReader {
 public:
  explicit JournalReader(std::string path) : m_path(std::move(path)) {}
  ~JournalReader();
  JournalReader(const JournalReader&) = delete;
  JournalReader& operator=(const JournalReader&) = delete;

  // Opens the file now at the path (in place of the open one); false with
  // `error` when it is missing, a folder or not a regular file.
  bool Open(std::string& error);
  bool IsOpen() const { return m_fd >= 0; }
  const FileIdentity& Identity() const { return m_identity; }
  // The end of what the writers have synced (the size under a shared lock):
  // a line past it may still be cut back. 0 when not open.
  std::uint64_t SyncedSize() const;
  // The file's size as it is now; 0 when not open.
  std::uint64_t Size() const;
  // True when the path names another file than the open one, or none.
  bool Replaced() const;

  // Up to `maxLines` whole lines from `from` on, none past `upTo`, stopping
  // once `maxBytes` are read (one line at least). A last line without its end
  // is taken only when `takeUnendedLine` (a finished file). False with `error`.
  bool Read(const JournalPosition& from, std::uint64_t upTo, std::size_t maxLines, std::size_t maxBytes,
            bool takeUnendedLine, std::vector<JournalLine>& lines, std::string& error) const;
  // Whole lines from `from` to `upTo` (the records not yet forwarded).
  bool CountLines(const JournalPosition& from, std::uint64_t upTo, std::uint64_t& count, std::uint64_t& endOffset,
                  std::string& error) const;
  // The `size` bytes that end at `end`; false when the file holds fewer.
  bool BytesBefore(std::uint64_t end, std::size_t size, std::string& bytes) const;

  const std::string& Path() const { return m_path; }

 private:
  std::string m_path;
  int m_fd = -1;
  FileIdentity m_identity;
};

}  // namespace qx
