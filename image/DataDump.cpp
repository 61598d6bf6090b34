/*
 * Turns image bytes into upper-case hex text: the whole dump, a single row, or a short version
 * string. FormatDataDump and FormatDataDumpRow share RowBytes and PutRow, so their rows agree.
 * Both size the string first and let PutRow write through a raw pointer, so the computed size must
 * match what is written.
 */
#include "image/DataDump.h"

#include <algorithm>
#include <array>

#include "common/HexText.h"
#include "image/HugePages.h"

namespace qx {
namespace {

constexpr std::size_t kBytesPerRow = kDataDumpBytesPerRow;
constexpr std::size_t kCharsPerByte = 3;
constexpr std::array<std::uint8_t, 5> kVersionMarker = {0xAA, 0x66, 0xAA, 0x66, 0xAA};
constexpr std::size_t kMarkerVersionBytes = 5;
constexpr std::size_t kShortVersionBytes = 3;
constexpr std::size_t kFixedVersionOffset = 0x1001;

// One row of the dump: each byte, then a space.
char* PutRow(char* out, std::span<const std::uint8_t> bytes) {
  for (std::uint8_t byte : bytes) {
    out = PutHexByte(out, byte, HexCase::Upper);
    *out++ = ' ';
  }
  return out;
}

std::span<const std::uint8_t> RowBytes(std::span<const std::uint8_t> image, std::size_t row) {
  const std::size_t first = row * kBytesPerRow;
  // This check keeps the offset within the image, as subspan requires. In an image of 20 bytes,
  // row 1 starts at 16 and holds 4 bytes.
  if (row >= DataDumpRowCount(image.size())) return {};
  return image.subspan(first, std::min(kBytesPerRow, image.size() - first));
}

// Bytes [first, first + count) as the data dump writes them, joined by single
// spaces; cut short where the image ends.
std::string ByteList(std::span<const std::uint8_t> image, std::size_t first, std::size_t count) {
  std::string text;
  for (std::size_t i = first; i < std::min(first + count, image.size()); ++i) {
    if (!text.empty()) text += ' ';
    char pair[2];
    PutHexByte(pair, image[i], HexCase::Upper);
    text.append(pair, 2);
  }
  return text;
}

// Returns the image's size when the marker is absent, which FindImageVersion tests for.
std::size_t FindMarker(std::span<const std::uint8_t> image) {
  const auto at = std::search(image.begin(), image.end(), kVersionMarker.begin(), kVersionMarker.end());
  return static_cast<std::size_t>(at - image.begin());
}

}  // namespace

// Rounds up, so a partly filled row counts: 0 bytes give 0 rows, 16 give 1 and 17 give 2.
std::size_t DataDumpRowCount(std::size_t imageSize) { return (imageSize + kBytesPerRow - 1) / kBytesPerRow; }

std::string FormatDataDumpRow(std::span<const std::uint8_t> image, std::size_t row) {
  const auto bytes = RowBytes(image, row);
  std::string text(kCharsPerByte * bytes.size(), ' ');
  PutRow(text.data(), bytes);
  return text;
}

std::string FormatDataDump(std::span<const std::uint8_t> image) {
  const std::size_t rows = DataDumpRowCount(image.size());
  if (rows == 0) return {};
  // Rows keep the space after their last byte, and CR LF stands only between rows: 20 bytes need
  // 60 + 2 = 62 characters.
  const std::size_t size = kCharsPerByte * image.size() + 2 * (rows - 1);
  std::string text;
  text.reserve(size);
  // The advice comes after reserve has allocated the buffer and before resize fills it; resize
  // stays within that capacity, so the buffer does not move.
  AdviseHugePages(text.data(), size);
  text.resize(size);
  char* out = text.data();
  for (std::size_t row = 0; row < rows; ++row) {
    if (row != 0) {
      *out++ = '\r';
      *out++ = '\n';
    }
    out = PutRow(out, RowBytes(image, row));
  }
  return text;
}

ImageVersion FindImageVersion(std::span<const std::uint8_t> image, std::size_t unpaddedLength, bool pid8846) {
  const std::size_t marker = FindMarker(image);
  if (marker != image.size())
    return {ByteList(image, marker + kVersionMarker.size(), kMarkerVersionBytes), true};
  if (image.empty()) return {};
  if (pid8846) {
    // Shorter data still shows three bytes, from the start of the image.
    const std::size_t first = unpaddedLength >= kShortVersionBytes ? unpaddedLength - kShortVersionBytes : 0;
    // The count runs back from the unpadded length, so padding is not shown as the version: a
    // length of 10 gives bytes 7 to 9.
    return {ByteList(image, first, kShortVersionBytes), false};
  }
  // The last byte read is at 0x1003, so an image below 0x1004 bytes gives an empty version.
  if (image.size() < kFixedVersionOffset + kShortVersionBytes) return {};
  return {ByteList(image, kFixedVersionOffset, kShortVersionBytes), false};
}

}  // namespace qx
