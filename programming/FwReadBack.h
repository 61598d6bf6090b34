#pragma once
// Reading the chip's firmware version and checksum back into the log and the
// page's readings.
#include <optional>
#include <string>

#include "programming/FwBurnContext.h"

namespace qx {

// What a read-back learnt; `failure` when its transfer failed.
struct FwReadResult {
  bool ok = false;
  std::string chipVersion;           // hex pairs, from the version read
  std::optional<std::uint32_t> crc;  // as "Read the Crc: " shows it
  std::optional<TransferFailure> failure;
};

// One read each, its line in the log; false, and nothing logged, when its transfer failed.
BOOL ReadFwVersion(FwBurnContext& ctx, FwPageData& data, WORD value);
BOOL ReadCrc(FwBurnContext& ctx, FwPageData& data);

// The Get FW Version and Get Crc buttons: the read, or its failure line.
FwReadResult GetFwVersion(FwBurnContext& ctx, FwPageData& data);
FwReadResult GetCrc(FwBurnContext& ctx, FwPageData& data);

}  // namespace qx
