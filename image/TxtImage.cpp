#include "image/TxtImage.h"

#include <algorithm>

#include "protocol/HexPair.h"

namespace qx {
namespace {

bool IsSeparator(char c) { return c == ',' || c == ' ' || c == '\r' || c == '\n'; }

// Removes every occurrence of the two characters, left to right and without
// overlap, in one pass; returns what is left.
std::span<char> RemoveAll(std::span<char> text, char first, char second) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == first && i + 1 < text.size() && text[i + 1] == second) {
      i += 2;
      continue;
    }
    text[kept++] = text[i++];
  }
  return text.first(kept);
}

}  // namespace

ImageParseResult ParseTxtImage(std::span<char> text) {
  text = text.first(static_cast<std::size_t>(std::remove_if(text.begin(), text.end(), IsSeparator) - text.begin()));
  text = RemoveAll(RemoveAll(text, '0', 'x'), '0', 'X');
  auto result = BlankImage(text.size() / 2);
  if (result.image)
    for (std::size_t i = 0; i < result.image->unpaddedLength; ++i)
      result.image->bytes[i] = PairToByte(text.data() + 2 * i, 2);
  return result;
}

}  // namespace qx
