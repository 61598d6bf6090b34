#pragma once
// Why a board's run failed, in one line for its record's `detail`: the step,
// and the request the board refused, the request at which it vanished, the
// checksum written against the one read, or the file refused before any request.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/GroupedNumber.h"
#include "usb/TransferFailure.h"

namespace qx {

struct FailureFacts {
  bool opened = true;       // false: the board could not be opened at all
  std::string stage;        // "firmware" or "OSD"
  std::optional<TransferFailure> transfer;  // the last request that failed, if any
  std::string crcType;      // "crc8" or "crc32"
  std::optional<std::uint32_t> crcWritten, crcRead;
  std::vector<std::string> files;  // the stage's input files
  std::size_t fileLength = 0;      // firmware only
  std::size_t imageLength = 0;     // firmware only, as loaded
  bool jobMismatch = false;        // the board's chip refused what the job fixes, before any request
};

std::string DescribeFailure(const FailureFacts& facts);

}  // namespace qx
