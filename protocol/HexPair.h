#pragma once
// Two characters of a firmware text read as one byte, the way the standard
// string-to-long conversion reads them in base 16: leading blanks, an optional
// sign, then digits up to the first non-digit; no digit reads as 0. The low 8
// bits of the result are the byte.
#include <array>
#include <cstddef>
#include <cstdint>

namespace qx {

inline constexpr std::array<std::int8_t, 256> kHexDigitValue = [] {
  std::array<std::int8_t, 256> table{};
  for (auto& v : table) v = -1;
  for (int c = '0'; c <= '9'; ++c) table[static_cast<std::size_t>(c)] = static_cast<std::int8_t>(c - '0');
  for (int c = 'a'; c <= 'f'; ++c) table[static_cast<std::size_t>(c)] = static_cast<std::int8_t>(c - 'a' + 10);
  for (int c = 'A'; c <= 'F'; ++c) table[static_cast<std::size_t>(c)] = static_cast<std::int8_t>(c - 'A' + 10);
  return table;
}();

inline int HexDigitValue(char c) { return kHexDigitValue[static_cast<unsigned char>(c)]; }

// The rare pieces: short ones and ones that do not start with two digits.
std::uint8_t OddPieceToByte(const char* piece, std::size_t length);

// `length` is how many characters the piece has (0 to 2; more are not read).
inline std::uint8_t PairToByte(const char* piece, std::size_t length) {
  if (length >= 2) {
    const int high = HexDigitValue(piece[0]);
    const int low = HexDigitValue(piece[1]);
    if ((high | low) >= 0) return static_cast<std::uint8_t>(high << 4 | low);
  }
  return OddPieceToByte(piece, length < 2 ? length : 2);
}

}  // namespace qx
