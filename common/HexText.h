#pragma once
// Bytes as hexadecimal text, two digits a byte, as the traces, the records,
// the fingerprints and the data dump write them.
#include <cstdint>
#include <span>
#include <string>

namespace qx {

enum class HexCase { Lower, Upper };

// Writes the byte's two digits at `out` and gives the place after them (the
// data dump writes megabytes of these; no allocation).
inline char* PutHexByte(char* out, std::uint8_t byte, HexCase letters = HexCase::Lower) {
  const char* digits = letters == HexCase::Lower ? "0123456789abcdef" : "0123456789ABCDEF";
  out[0] = digits[byte >> 4];
  out[1] = digits[byte & 0x0F];
  return out + 2;
}

// Appends each byte's two digits, without separators.
void AppendHex(std::string& text, std::span<const std::uint8_t> bytes, HexCase letters = HexCase::Lower);
std::string HexText(std::span<const std::uint8_t> bytes, HexCase letters = HexCase::Lower);

}  // namespace qx
