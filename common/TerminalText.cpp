/*
 * Walks the text one UTF-8 sequence at a time, copying the printable ones and writing the others
 * as escapes. Utf8Sequence decides whether the bytes form a character, IsControl whether that
 * character may be shown.
 */
#include "common/TerminalText.h"

#include <cstdio>

namespace qx {
namespace {

// The length of the well-formed UTF-8 sequence at `at` and its code point; 0 when there is none.
std::size_t Utf8Sequence(std::string_view text, std::size_t at, char32_t& point) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  // 0x80 to 0xC1 cannot lead: they are continuation bytes or would start an overlong form.
  const std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : (lead & 0xF0) == 0xE0 ? 3
                                             : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
  if (length == 0 || at + length > text.size()) return 0;
  // Keeps the lead's payload bits: 0x7F >> 2 is 0x1F for two bytes, 0x7F >> 3 is 0x0F for three.
  point = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    point = (point << 6) | (byte(at + i) & 0x3F);
  }
  // Indexed by length: E0 80 80 decodes to 0, below 0x800, so it is refused as overlong.
  const char32_t shortest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (point < shortest[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return 0;
  return length;
}

bool IsControl(char32_t point) {
  return point < 0x20 || (point >= 0x7F && point <= 0x9F) || point == 0x061C || point == 0x200E ||
         point == 0x200F || (point >= 0x2028 && point <= 0x202E) || (point >= 0x2066 && point <= 0x2069);
}

}  // namespace

std::string TerminalText(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    char32_t point = 0;
    const std::size_t length = Utf8Sequence(text, at, point);
    char escaped[12];
    if (length == 0) {
      std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned char>(text[at]));
    } else if (IsControl(point)) {
      std::snprintf(escaped, sizeof escaped, point < 0x80 ? "\\x%02x" : "\\u%04x", static_cast<unsigned>(point));
    } else {
      shown.append(text, at, length);
      at += length;
      continue;
    }
    shown += escaped;
    // A bad byte is skipped alone, so a valid character right after it is still found.
    at += length == 0 ? 1 : length;
  }
  return shown;
}

}  // namespace qx
