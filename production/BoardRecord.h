#pragma once
// What one board received in one run, as the records file keeps it.
#include <array>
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
  bool verified = false;  // every part burnt was read back and matched: firmwareCheck and osdCheck
  std::string reason;     // the log line that ended a failed run
  double seconds = 0;
  // Per part, how far it got: kNotBurnt, kWritten (every request accepted, not
  // read back), kVerified (read back and matched) or kFailed.
  std::string firmwareCheck = kNotBurnt;
  std::string osdCheck = kNotBurnt;
  // Colour, command, font: the files as given and the SHA-256 of their bytes; empty without OSD.
  std::array<std::string, 3> osdFiles;
  std::array<std::string, 3> osdSha256;

  static constexpr const char* kNotBurnt = "none";
  static constexpr const char* kWritten = "written";
  static constexpr const char* kVerified = "verified";
  static constexpr const char* kFailed = "failed";
  std::string jobName;    // the job file the run burnt; empty: none
  std::string jobSha256;  // of the job file's bytes
  std::string location;  // "Port_#0003.Hub_#0001", empty when unknown
  std::string detail;    // why a failed run failed: the step, and the request, checksum or file
  std::string recordId = NewRecordId();  // unique among every station's records
  std::string jobVersion;                 // the job's own version; empty: none
  std::optional<bool> imageVersionMarker;  // empty: no firmware burnt
  std::string failure;  // the kind of failure (FailureKind.h), empty on a pass
  std::string action;   // what the operator does with the failed board, empty on a pass
  bool reburn = false;  // the board's serial had passed this job before
  std::string station;  // the station's name (BurnJob::stationName); empty: not a station
};

// The record as a JSON object, keys in the records file's order.
nlohmann::ordered_json RecordObject(const BoardRecord& record);
// A file name for the record: as it is when it is UTF-8 without "\x" in it;
// otherwise every byte that is not UTF-8 becomes "\xNN" and every backslash
// is doubled, so a name holding "\x" was escaped and can be turned back into its bytes.
std::string EscapedName(const std::string& name);
// One line of JSON, without its line end.
std::string RecordJson(const BoardRecord& record);
// "2026-12-17T04:29:25Z"
std::string IsoTimeUtcNow();
std::string HostName();

}  // namespace qx
