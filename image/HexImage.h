#pragma once
// Intel HEX text to a firmware image. Every record up to the end-of-file
// record is checked before the image is made: only hexadecimal digits (carriage
// returns, line feeds and spaces are dropped wherever they stand), exactly as
// many as its byte count demands, a checksum that sums its bytes to zero, and a
// record type of 00, 01, 02 or 04. The first record that fails refuses the
// file with "The file format is incorrect!" and, in `detail`, its line number
// and what is wrong. A file may end without an end-of-file record; text after
// that record is not read.
#include <span>

#include "image/ImageLayout.h"

namespace qx {

// `text` is the file up to its first zero byte.
ImageParseResult ParseHexImage(std::span<const char> text);

}  // namespace qx
