#pragma once
// The chip's own checksum arithmetic, written bit by bit and apart from the
// host's table-driven code so that each checks the other.
#include <cstdint>
#include <span>

namespace qx::chip {

inline std::uint8_t Crc8Step(std::uint8_t crc, std::uint8_t byte) {
  crc ^= byte;
  for (int bit = 0; bit < 8; ++bit) crc = static_cast<std::uint8_t>(crc & 0x80 ? (crc << 1) ^ 0x31 : crc << 1);
  return crc;
}

inline std::uint8_t Crc8(std::span<const std::uint8_t> data, std::uint8_t crc = 0) {
  for (std::uint8_t b : data) crc = Crc8Step(crc, b);
  return crc;
}

// MPEG-2 CRC-32 over each 4-byte group taken from its last byte to its first.
inline std::uint32_t Crc32Words(std::span<const std::uint8_t> data) {
  std::uint32_t crc = 0xFFFFFFFF;
  for (std::size_t o = 0; o + 4 <= data.size(); o += 4) {
    for (int k = 3; k >= 0; --k) {
      crc ^= static_cast<std::uint32_t>(data[o + static_cast<std::size_t>(k)]) << 24;
      for (int bit = 0; bit < 8; ++bit) crc = crc & 0x80000000u ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
  }
  return crc;
}

}  // namespace qx::chip
