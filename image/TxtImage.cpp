#include "image/TxtImage.h"

#include <algorithm>

#include "image/HexPair.h"

namespace qx {
namespace {

bool IsSeparator(char c) { return c == ',' || c == ' ' || c == '\r' || c == '\n'; }

// Removes every occurrence of the two characters, left to right and without
// overlap, in one pass.
void RemoveAll(std::string& text, char first, char second) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == first && i + 1 < text.size() && text[i + 1] == second) {
      i += 2;
      continue;
    }
    text[kept++] = text[i++];
  }
  text.resize(kept);
}

}  // namespace

ImageParseResult ParseTxtImage(std::string& text) {
  text.erase(std::remove_if(text.begin(), text.end(), IsSeparator), text.end());
  RemoveAll(text, '0', 'x');
  RemoveAll(text, '0', 'X');
  auto result = BlankImage(text.size() / 2);
  if (result.image)
    for (std::size_t i = 0; i < result.image->unpaddedLength; ++i)
      result.image->bytes[i] = PairToByte(text.data() + 2 * i, 2);
  return result;
}

}  // namespace qx
