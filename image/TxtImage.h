#pragma once
// Hexadecimal text to a firmware image: two digits per byte, with commas,
// spaces, line breaks and "0x"/"0X" prefixes as decoration.
#include <span>

#include "image/ImageLayout.h"

namespace qx {

// `text` is the file up to its first zero byte; it is used as scratch space.
ImageParseResult ParseTxtImage(std::span<char> text);

}  // namespace qx
