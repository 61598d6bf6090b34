#pragma once
// Checking an image against the page's memory size, and preparing its checksum
// over the memory as the chip will hold it; false after the refusal's box.
#include "programming/FwBurnContext.h"

namespace qx {

BOOL CheckImageFit(FwBurnContext& ctx, FwPageData& data, const BYTE* image, int length);

}  // namespace qx
