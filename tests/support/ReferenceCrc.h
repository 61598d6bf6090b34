#pragma once
// The image checksums computed the slow way, straight from their definitions,
// to check the fast ones against.
#include <cstdint>
#include <span>

namespace qx::test {

// Polynomial 0x31, initial 0, most significant bit first, one bit at a time.
inline std::uint8_t BitwiseCrc8(std::span<const std::uint8_t> data) {
  std::uint8_t c = 0;
  for (std::uint8_t b : data) {
    c ^= b;
    for (int bit = 0; bit < 8; ++bit) c = static_cast<std::uint8_t>(c & 0x80 ? (c << 1) ^ 0x31 : c << 1);
  }
  return c;
}

// Each little-endian 32-bit word XORed in whole, then 32 single-bit steps.
inline std::uint32_t WordwiseCrc32(std::span<const std::uint8_t> data) {
  std::uint32_t c = 0xFFFFFFFF;
  for (std::size_t o = 0; o + 4 <= data.size(); o += 4) {
    c ^= std::uint32_t(data[o]) | std::uint32_t(data[o + 1]) << 8 | std::uint32_t(data[o + 2]) << 16 |
         std::uint32_t(data[o + 3]) << 24;
    for (int bit = 0; bit < 32; ++bit) c = c & 0x80000000u ? (c << 1) ^ 0x04C11DB7u : c << 1;
  }
  return c;
}

}  // namespace qx::test
