#pragma once
// One line of a records journal as the database and the report take it: the
// record checked and typed, or the reason it is not a record.
#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace qx {

struct JournalRecord {
  std::string recordId;    // the line's own, or one made from the line's text
  nlohmann::json object;   // every key of the line, `record_id` included
  std::int64_t time = 0;   // seconds since 1970, UTC
  std::string host;
  bool passed = false;
  double seconds = 0;
  std::string reason;
  std::uint64_t line = 0;  // its line in the journal, when read from one
};

// A record needs an object with `time` (ISO 8601) and `result` ("pass" or
// "fail"); nullopt with `why` otherwise.
std::optional<JournalRecord> ParseJournalLine(std::string_view line, std::string& why);

// "2026-12-17T04:29:25Z", a fraction and a "+hh:mm" offset allowed; also a
// bare date "2026-12-17" (its midnight UTC). Seconds since 1970, UTC.
std::optional<std::int64_t> ParseIsoTime(std::string_view text);

}  // namespace qx
