#pragma once
// The image checksums the chip keeps at the end of its memory.
#include <cstdint>

namespace qx {

// CRC-8, polynomial 0x31, initial 0, not reflected, no final XOR; `extend`
// continues it over 65535 further bytes of 0xFF.
std::uint8_t ComputeCrc8(const std::uint8_t* data, int count, bool extend);

// CRC-32 over 32-bit little-endian words: polynomial 0x04C11DB7, initial
// 0xFFFFFFFF, not reflected, no final XOR. `count` is a multiple of 4.
std::uint32_t ComputeCrc32(const std::uint8_t* data, std::uint32_t count);

}  // namespace qx
