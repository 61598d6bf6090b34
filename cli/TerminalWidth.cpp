/*
 * Walks UTF-8 text one character at a time, taking the length from the lead byte, and stops before
 * the character that would pass the limit. A wide character is never split: "A中B" in 2 columns
 * gives "A", as the next character would make 3.
 */
#include "cli/TerminalWidth.h"

#include <algorithm>

namespace qx::cli {
namespace {

// The code point of a three-byte sequence at `text[i]`.
char32_t ThreeByteCodePoint(const std::string& text, std::size_t i) {
  return (char32_t(static_cast<unsigned char>(text[i]) & 0x0F) << 12) |
         (char32_t(static_cast<unsigned char>(text[i + 1]) & 0x3F) << 6) |
         char32_t(static_cast<unsigned char>(text[i + 2]) & 0x3F);
}

bool Wide(char32_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
         (c >= 0xFFE0 && c <= 0xFFE6);
}

// A stray continuation byte counts as length 1, so the walk still moves on.
std::size_t SequenceLength(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

}  // namespace

std::string FitToColumns(const std::string& text, int columns) {
  int used = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    // The cap keeps a sequence cut off at the end of the text from being read past it. Four-byte
    // characters count as wide without being decoded.
    const std::size_t length = std::min(SequenceLength(static_cast<unsigned char>(text[i])), text.size() - i);
    const int width = length == 4 || (length == 3 && Wide(ThreeByteCodePoint(text, i))) ? 2 : 1;
    if (used + width > columns) break;
    used += width;
    i += length;
  }
  return text.substr(0, i);
}

}  // namespace qx::cli
