#pragma once
// How a loaded image is shown: the data dump of the Display Data panel and the
// firmware version of the log line.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace qx {

inline constexpr std::size_t kDataDumpBytesPerRow = 16;

// Each byte as two upper-case hex digits and a space, 16 bytes a row, rows
// joined by CR LF (no line break at the end).
std::string FormatDataDump(std::span<const std::uint8_t> image);

// The same rows one at a time, for a view that shows only some of them: the
// row count of an image of `imageSize` bytes, and row `row` without a line
// break (empty past the last row).
std::size_t DataDumpRowCount(std::size_t imageSize);
std::string FormatDataDumpRow(std::span<const std::uint8_t> image, std::size_t row);

struct ImageVersion {
  std::string text;  // the version bytes, e.g. "01 02 03 04 05"; possibly empty
  bool marker = false;
};

// The five bytes after the first AA 66 AA 66 AA; without that marker, the
// three bytes ending the file's data (product 0x8846) or those at 0x1001.
ImageVersion FindImageVersion(std::span<const std::uint8_t> image, std::size_t unpaddedLength, bool pid8846);

}  // namespace qx
