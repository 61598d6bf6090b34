#include "protocol/HexPair.h"

namespace qx {
namespace {

// The blanks of the "C" locale.
bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

std::uint8_t OddPieceToByte(const char* piece, std::size_t length) {
  std::size_t i = 0;
  while (i < length && IsBlank(piece[i])) ++i;
  bool negative = false;
  if (i < length && (piece[i] == '+' || piece[i] == '-')) negative = piece[i++] == '-';
  // A "0x" prefix needs a digit after it, for which two characters leave no room.
  unsigned value = 0;
  for (; i < length && HexDigitValue(piece[i]) >= 0; ++i) value = value << 4 | static_cast<unsigned>(HexDigitValue(piece[i]));
  return static_cast<std::uint8_t>(negative ? 0u - value : value);
}

}  // namespace qx
