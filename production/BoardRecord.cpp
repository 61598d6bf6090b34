#include "production/BoardRecord.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace qx {
namespace {

std::string Hex(std::uint32_t value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

nlohmann::ordered_json HexOrNull(const std::optional<std::uint32_t>& value, int digits) {
  return value ? nlohmann::ordered_json(Hex(*value, digits)) : nlohmann::ordered_json(nullptr);
}

}  // namespace

nlohmann::ordered_json RecordObject(const BoardRecord& r) {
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
      {"image_file", r.imageFile},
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
      {"record_id", r.recordId}};
}

std::string RecordJson(const BoardRecord& record) {
  // Board texts may carry bytes that are not UTF-8: they are replaced, never fatal.
  return RecordObject(record).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string IsoTimeUtcNow() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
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
