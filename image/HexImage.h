#pragma once
// Intel HEX text to a firmware image, in two passes: the first finds the
// image's length and refuses record types it does not know, the second places
// the data. Records are not checksum-verified; malformed digits read as the
// pair conversion reads them.
#include <span>

#include "image/ImageLayout.h"

namespace qx {

// `text` is the file up to its first zero byte; it is used as scratch space.
ImageParseResult ParseHexImage(std::span<char> text);

}  // namespace qx
