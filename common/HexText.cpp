/*
 * Grows the text once by two characters a byte, then writes the digits in place through
 * PutHexByte; HexText is the same append to an empty string.
 */
#include "common/HexText.h"

namespace qx {

void AppendHex(std::string& text, std::span<const std::uint8_t> bytes, HexCase letters) {
  const std::size_t start = text.size();
  text.resize(start + 2 * bytes.size());
  char* out = text.data() + start;
  for (const std::uint8_t byte : bytes) out = PutHexByte(out, byte, letters);
}

std::string HexText(std::span<const std::uint8_t> bytes, HexCase letters) {
  std::string text;
  AppendHex(text, bytes, letters);
  return text;
}

}  // namespace qx
