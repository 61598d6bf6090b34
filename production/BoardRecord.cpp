/*
 * Turns a BoardRecord into a line of JSON. RecordJson dumps the object that RecordObject builds,
 * in which numbers such as the USB IDs become fixed-width hex and missing checksums become null.
 * File names pass through EscapedName first, so their odd bytes can be recovered, whereas other
 * texts have such bytes replaced during the dump.
 */
#include "production/BoardRecord.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <vector>

namespace qx {
namespace {

// Pads with zeros on the left: 0x1A with 4 digits gives "001A". digits is a minimum, so a larger
// value is not cut.
std::string Hex(std::uint32_t value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

// Keeps a checksum that was not read (null) apart from one that is zero ("00" with two digits).
nlohmann::ordered_json HexOrNull(const std::optional<std::uint32_t>& value, int digits) {
  return value ? nlohmann::ordered_json(Hex(*value, digits)) : nlohmann::ordered_json(nullptr);
}

// The length of the well-formed UTF-8 sequence at `at`, 0 when there is none.
std::size_t Utf8SequenceLength(const std::string& text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the second byte's range
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // The raised lower bounds for E0 and F0 refuse overlong forms such as E0 80 80; the lowered
    // upper bound for F4 stops at U+10FFFF.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    // Reached by stray continuation bytes (80 to BF), by C0 and C1, which could only begin
    // overlong forms, and by F5 upwards.
    return 0;
  }
  // Must come before the bytes after the lead are read: a sequence cut off by the end of the text
  // is invalid.
  if (at + length > text.size()) return 0;
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k)
    if ((byte(at + k) & 0xC0) != 0x80) return 0;
  return length;
}

}  // namespace

nlohmann::ordered_json RecordObject(const BoardRecord& r) {
  // Any type other than "crc32" gets two digits.
  const int crcDigits = r.crcType == "crc32" ? 8 : 2;
  return {
      {"time", r.time},
      {"host", r.host},
      {"board_path", r.boardPath},
      {"board_name", r.boardName},
      {"serial", r.serial},
      {"vid", Hex(r.vid, 4)},
      {"pid", Hex(r.pid, 4)},
      {"chip_code", Hex(r.chipCode, 4)},
      {"image_file", EscapedName(r.imageFile)},
      {"image_sha256", r.imageSha256},
      {"image_length", r.imageLength},
      {"mem_size", r.memSize},
      {"crc_type", r.crcType},
      {"area", r.area},
      {"chip_version", r.chipVersion},
      {"crc_expected", HexOrNull(r.crcExpected, crcDigits)},
      {"crc_read", HexOrNull(r.crcRead, crcDigits)},
      {"result", r.passed ? "pass" : "fail"},
      {"verified", r.verified},
      {"reason", r.reason},
      {"seconds", r.seconds},
      {"firmware_check", r.firmwareCheck},
      {"osd_check", r.osdCheck},
      {"osd_color_file", EscapedName(r.osdFiles[0])},
      {"osd_color_sha256", r.osdSha256[0]},
      {"osd_cmd_file", EscapedName(r.osdFiles[1])},
      {"osd_cmd_sha256", r.osdSha256[1]},
      {"osd_font_file", EscapedName(r.osdFiles[2])},
      {"osd_font_sha256", r.osdSha256[2]},
      {"job_name", r.jobName},
      {"job_sha256", r.jobSha256},
      {"location", r.location},
      {"detail", r.detail},
      {"record_id", r.recordId},
      {"job_version", r.jobVersion},
      {"image_version_marker", r.imageVersionMarker ? nlohmann::ordered_json(*r.imageVersionMarker) : nullptr},
      {"failure", r.failure},
      {"action", r.action},
      {"reburn", r.reburn},
      {"station", r.station}};
}

std::string EscapedName(const std::string& name) {
  std::vector<bool> valid(name.size(), false);
  for (std::size_t i = 0; i < name.size();) {
    const std::size_t length = Utf8SequenceLength(name, i);
    for (std::size_t k = 0; k < length; ++k) valid[i + k] = true;
    // After an invalid byte the scan moves on by one, so a good sequence right behind it is still
    // recognised.
    i += length ? length : 1;
  }
  const bool allValid = std::find(valid.begin(), valid.end(), false) == valid.end();
  // A valid name holding "\x" is escaped too, or it could be mistaken for an escaped byte. C:\a
  // stays as it is, while C:\a followed by byte FF becomes C:\\a\xFF.
  if (allValid && name.find("\\x") == std::string::npos) return name;
  std::string escaped;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (!valid[i])
      escaped += "\\x" + Hex(static_cast<unsigned char>(name[i]), 2);
    else
      escaped += name[i] == '\\' ? std::string("\\\\") : std::string(1, name[i]);
  }
  return escaped;
}

std::string RecordJson(const BoardRecord& record) {
  // Board texts may carry bytes that are not UTF-8: they are replaced, never fatal.
  return RecordObject(record).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string IsoTimeUtcNow() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  // Both calls below fill this local buffer instead of a shared static one, so several threads may
  // ask for the time at once. Their arguments come in opposite order.
  std::tm utc{};
#ifdef _WIN32
  gmtime_s(&utc, &now);
#else
  gmtime_r(&now, &utc);
#endif
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

}  // namespace qx
