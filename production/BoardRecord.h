#pragma once
// What one board received in one run, as the records file keeps it.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "records/RecordId.h"

namespace qx {

struct BoardRecord {
  std::string time;  // ISO 8601 UTC, when the board's run ended
  std::string host;
  std::string boardPath;
  std::string boardName;
  std::string serial;
  std::uint16_t vid = 0;
  std::uint16_t pid = 0;
  std::uint16_t chipCode = 0;
  std::string imageFile;
  std::string imageSha256;
  std::size_t imageLength = 0;
  int memSize = 0;
  std::string crcType;  // "crc8" or "crc32"
  std::string area;     // "main" or "backup"
  std::string chipVersion;  // as the chip reported it, empty when not read
  std::optional<std::uint32_t> crcExpected;
  std::optional<std::uint32_t> crcRead;
  bool passed = false;
  bool verified = false;  // the chip reported a checksum and it matched
  std::string reason;     // the log line that ended a failed run
  double seconds = 0;
  std::string recordId = NewRecordId();  // unique among every station's records
};

// The record as a JSON object, keys in the records file's order.
nlohmann::ordered_json RecordObject(const BoardRecord& record);
// One line of JSON, without its line end.
std::string RecordJson(const BoardRecord& record);
// "2026-12-17T04:29:25Z"
std::string IsoTimeUtcNow();
std::string HostName();

}  // namespace qx
