#pragma once
// SHA-256 of a byte string, for the records' image fingerprint. Written here
// because the core also builds for Windows, where no system crypto library is
// at hand in the cross build.
#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace qx {

std::array<std::uint8_t, 32> Sha256(std::span<const std::uint8_t> bytes);
// Lower-case hexadecimal, 64 digits.
std::string Sha256Hex(std::span<const std::uint8_t> bytes);

}  // namespace qx
