#pragma once
// The firmware page set up as the operator does before pressing Burn: the
// options, then the file. The single-board burn and every production board
// share it, so both send the same bytes.
#include <string>

#include "production/BurnJob.h"
#include "programming/CFWUpdate.h"
#include "programming/FirmwareBurn.h"

namespace qx {

void ApplyFirmwareOptions(CFWUpdate& page, const FirmwareOptions& options);
FwBurnOptions FwBurnOptionsOf(const FirmwareOptions& options);

}  // namespace qx
