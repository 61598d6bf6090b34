/*
 * Walks the text line by line, overwriting the kept line with each non-empty one; a line holding
 * only a carriage return counts as empty.
 */
#include "common/LastLine.h"

namespace qx {

void KeepLastLine(std::string& last, std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty()) last.assign(line);
    start = end + 1;
  }
}

}  // namespace qx
