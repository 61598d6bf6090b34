#pragma once
// Hexadecimal text to a firmware image: two digits per byte, with commas,
// spaces, line breaks and "0x"/"0X" prefixes as decoration.
#include <string>

#include "image/ImageLayout.h"

namespace qx {

// `text` is the file up to its first zero byte; it is used as scratch space.
ImageParseResult ParseTxtImage(std::string& text);

}  // namespace qx
