#include "records/JournalReader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/FileAccess.h"

namespace qx {
namespace {

constexpr std::size_t kChunk = 1 << 20;

bool OpenAt(const std::string& path, std::uint64_t offset, std::ifstream& in, std::string& error) {
  in.open(NativePath(path), std::ios::in | std::ios::binary);
  if (!in) {
    error = "cannot read the records file " + path + ": " + std::strerror(errno);
    return false;
  }
  in.seekg(static_cast<std::streamoff>(offset));
  return true;
}

std::size_t ReadChunk(std::ifstream& in, std::string& buffer) {
  const std::size_t had = buffer.size();
  buffer.resize(had + kChunk);
  in.read(buffer.data() + had, static_cast<std::streamsize>(kChunk));
  const auto got = static_cast<std::size_t>(in.gcount());
  buffer.resize(had + got);
  return got;
}

}  // namespace

bool JournalReader::Read(const JournalPosition& from, std::size_t maxLines, bool takeUnendedLine,
                         std::vector<JournalLine>& lines, std::string& error) const {
  lines.clear();
  std::ifstream in;
  if (!OpenAt(m_path, from.offset, in, error)) return false;
  JournalPosition at = from;
  std::string buffer;
  std::size_t start = 0;
  bool ended = false;
  while (lines.size() < maxLines) {
    const std::size_t end = buffer.find('\n', start);
    if (end == std::string::npos) {
      if (ended) break;
      buffer.erase(0, start);
      start = 0;
      ended = ReadChunk(in, buffer) == 0;
      continue;
    }
    std::string text = buffer.substr(start, end - start);
    if (!text.empty() && text.back() == '\r') text.pop_back();
    at.offset += end + 1 - start;
    ++at.line;
    lines.push_back({std::move(text), at.line, at});
    start = end + 1;
  }
  if (takeUnendedLine && ended && lines.size() < maxLines && start < buffer.size()) {
    at.offset += buffer.size() - start;
    ++at.line;
    lines.push_back({buffer.substr(start), at.line, at});
  }
  return true;
}

bool JournalReader::CountLines(const JournalPosition& from, std::uint64_t& count, std::uint64_t& endOffset,
                               std::string& error) const {
  count = 0;
  endOffset = from.offset;
  std::ifstream in;
  if (!OpenAt(m_path, from.offset, in, error)) return false;
  std::string buffer;
  std::uint64_t read = from.offset;
  while (true) {
    buffer.clear();
    const std::size_t got = ReadChunk(in, buffer);
    if (got == 0) break;
    for (std::size_t i = 0; i < got; ++i)
      if (buffer[i] == '\n') {
        ++count;
        endOffset = read + i + 1;
      }
    read += got;
  }
  return true;
}

std::uint64_t JournalReader::Size() const {
  std::error_code failed;
  const auto size = std::filesystem::file_size(NativePath(m_path), failed);
  return failed ? 0 : size;
}

}  // namespace qx
