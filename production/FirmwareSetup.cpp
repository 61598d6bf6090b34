/*
 * Passes a job's firmware options to the burn, matched by position.
 */
#include "production/FirmwareSetup.h"

namespace qx {

FwBurnOptions FwBurnOptionsOf(const FirmwareOptions& options) {
  return {options.memIndex, options.crcIndex, options.backup};
}

}  // namespace qx
