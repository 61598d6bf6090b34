/*
 * Makes and checks the text ids of records: one from random bytes, one from a line's own bytes,
 * both put into UUID form by the same helper. The check looks at the form alone, so an id in upper
 * case or of another version passes too.
 */
#include "records/RecordId.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <mutex>
#include <random>
#include <span>

#include "common/HexText.h"
#include "common/Sha256.h"

namespace qx {
namespace {

// Six bits are overwritten: the high half of byte 6 takes the version and the top two bits of byte
// 8 become 10. With version 4, 0xAB in byte 6 becomes 0x4B, and 0xFF in byte 8 becomes 0xBF.
std::string UuidText(std::array<std::uint8_t, 16> bytes, int version) {
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | (version << 4));
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
  const std::span<const std::uint8_t> all(bytes);
  // 8-4-4-4-12 digits.
  return HexText(all.first(4)) + '-' + HexText(all.subspan(4, 2)) + '-' + HexText(all.subspan(6, 2)) + '-' +
         HexText(all.subspan(8, 2)) + '-' + HexText(all.subspan(10));
}

}  // namespace

std::string NewRecordId() {
  // The system's entropy source for every id: ids of many stations never meet.
  // One for all threads, never destroyed: mingw frees a thread_local's storage
  // before its destructor runs at thread exit.
  static std::mutex sourceMutex;
  static auto* const source = new std::random_device;
  std::array<std::uint8_t, 16> bytes{};
  const std::lock_guard lock(sourceMutex);
  for (std::size_t i = 0; i < bytes.size(); i += 4) {
    const std::uint32_t word = (*source)();
    for (std::size_t j = 0; j < 4; ++j) bytes[i + j] = static_cast<std::uint8_t>(word >> (8 * j));
  }
  return UuidText(bytes, 4);
}

std::string RecordIdForLine(std::string_view line) {
  // The digest covers the exact bytes given, so a changed space or line end gives another id. Its
  // first 16 of 32 bytes are kept.
  const auto digest = Sha256(std::span(reinterpret_cast<const std::uint8_t*>(line.data()), line.size()));
  std::array<std::uint8_t, 16> bytes{};
  std::copy_n(digest.begin(), bytes.size(), bytes.begin());
  return UuidText(bytes, 8);
}

bool IsRecordId(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // 32 digits and these four dashes make up the 36 characters.
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? text[i] != '-' : std::isxdigit(static_cast<unsigned char>(text[i])) == 0) return false;
  }
  return true;
}

}  // namespace qx
