#pragma once
// Reading a records journal from a byte offset on, in whole lines, while the
// station may still be appending to it.
#include <cstdint>
#include <string>
#include <vector>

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

  // Up to `maxLines` whole lines from `from` on. A last line without its line
  // end is taken only when `takeUnendedLine` (a finished file); a station may
  // be writing it. False with `error` when the file cannot be read.
  bool Read(const JournalPosition& from, std::size_t maxLines, bool takeUnendedLine, std::vector<JournalLine>& lines,
            std::string& error) const;
  // Whole lines from `from` to the end (the records not yet forwarded).
  bool CountLines(const JournalPosition& from, std::uint64_t& count, std::uint64_t& endOffset,
                  std::string& error) const;
  // The file's size; 0 when it does not exist.
  std::uint64_t Size() const;

  const std::string& Path() const { return m_path; }

 private:
  std::string m_path;
};

}  // namespace qx
