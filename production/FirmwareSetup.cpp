#include "production/FirmwareSetup.h"

namespace qx {

FwBurnOptions FwBurnOptionsOf(const FirmwareOptions& options) {
  return {options.memIndex, options.crcIndex, options.backup};
}

void ApplyFirmwareOptions(CFWUpdate& page, const FirmwareOptions& options) {
  ApplyFwBurnOptions(page, FwBurnOptionsOf(options));
}

}  // namespace qx
