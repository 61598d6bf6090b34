/*
 * Computes both checksums a byte at a time, with tables built at compile time from the
 * polynomials. Each byte is combined with the top eight bits of the running value to pick the
 * table entry.
 */
#include "programming/Checksums.h"

#include <array>

namespace qx {
namespace {

constexpr std::array<std::uint8_t, 256> MakeCrc8Table() {
  std::array<std::uint8_t, 256> table{};
  for (int i = 0; i < 256; ++i) {
    std::uint8_t c = static_cast<std::uint8_t>(i);
    // The cast drops the bit shifted out. For i = 1, seven shifts give 0x80 and the eighth gives
    // 0x31.
    for (int bit = 0; bit < 8; ++bit) c = static_cast<std::uint8_t>(c & 0x80 ? (c << 1) ^ 0x31 : c << 1);
    table[static_cast<std::size_t>(i)] = c;
  }
  return table;
}

constexpr std::array<std::uint32_t, 256> MakeCrc32Table() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i << 24;
    for (int bit = 0; bit < 8; ++bit) c = c & 0x80000000u ? (c << 1) ^ 0x04C11DB7u : c << 1;
    table[i] = c;
  }
  return table;
}

constexpr auto kCrc8Table = MakeCrc8Table();
constexpr auto kCrc32Table = MakeCrc32Table();
constexpr int kExtensionBytes = 65535;

}  // namespace

std::uint8_t ComputeCrc8(const std::uint8_t* data, int count, bool extend) {
  std::uint8_t c = 0;
  for (int i = 0; i < count; ++i) c = kCrc8Table[c ^ data[i]];
  if (extend)
    for (int i = 0; i < kExtensionBytes; ++i) c = kCrc8Table[c ^ 0xFF];
  return c;
}

std::uint32_t ComputeCrc32(const std::uint8_t* data, std::uint32_t count) {
  // Shifting a whole word in equals feeding its bytes most significant first.
  std::uint32_t c = 0xFFFFFFFF;
  // Each word's highest-addressed byte goes first. A tail shorter than four bytes is left out: a
  // count of 10 covers 8.
  for (std::uint32_t o = 0; o + 4 <= count; o += 4)
    for (int k = 3; k >= 0; --k) c = (c << 8) ^ kCrc32Table[(c >> 24) ^ data[o + static_cast<std::uint32_t>(k)]];
  return c;
}

}  // namespace qx
