#pragma once
// A job's firmware options as the burn takes them. The single-board burn and
// every production board share them, so both send the same bytes.
#include "production/BurnJob.h"
#include "programming/FirmwareBurn.h"

namespace qx {

FwBurnOptions FwBurnOptionsOf(const FirmwareOptions& options);

}  // namespace qx
