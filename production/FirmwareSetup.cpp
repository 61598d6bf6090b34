#include "production/FirmwareSetup.h"

#include "image/MemorySizes.h"

namespace qx {

void ApplyFirmwareOptions(CFWUpdate& page, const FirmwareOptions& options) {
  if (options.memIndex)
    page.OnCbnSelchangeMemSize(*options.memIndex, kMemorySizes[static_cast<std::size_t>(*options.memIndex)].label);
  if (options.crcIndex) page.OnCbnSelchangeCrc(*options.crcIndex);
  if (options.backup) page.OnCbnSelchangeBurnType(1);
}

}  // namespace qx
