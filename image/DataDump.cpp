#include "image/DataDump.h"

#include <algorithm>
#include <array>

#include "image/HugePages.h"

namespace qx {
namespace {

constexpr char kDigits[] = "0123456789ABCDEF";
constexpr std::size_t kBytesPerLine = 16;
constexpr std::array<std::uint8_t, 5> kVersionMarker = {0xAA, 0x66, 0xAA, 0x66, 0xAA};
constexpr std::size_t kMarkerVersionBytes = 5;
constexpr std::size_t kShortVersionBytes = 3;
constexpr std::size_t kFixedVersionOffset = 0x1001;

char* PutByte(char* out, std::uint8_t byte) {
  out[0] = kDigits[byte >> 4];
  out[1] = kDigits[byte & 0x0F];
  return out + 2;
}

// Bytes [first, first + count) as the data dump writes them, joined by single
// spaces; cut short where the image ends.
std::string ByteList(std::span<const std::uint8_t> image, std::size_t first, std::size_t count) {
  std::string text;
  for (std::size_t i = first; i < std::min(first + count, image.size()); ++i) {
    if (!text.empty()) text += ' ';
    char pair[2];
    PutByte(pair, image[i]);
    text.append(pair, 2);
  }
  return text;
}

std::size_t FindMarker(std::span<const std::uint8_t> image) {
  const auto at = std::search(image.begin(), image.end(), kVersionMarker.begin(), kVersionMarker.end());
  return static_cast<std::size_t>(at - image.begin());
}

}  // namespace

std::string FormatDataDump(std::span<const std::uint8_t> image) {
  const std::size_t n = image.size();
  if (n == 0) return {};
  const std::size_t size = 3 * n + 2 * ((n - 1) / kBytesPerLine);
  std::string text;
  text.reserve(size);
  AdviseHugePages(text.data(), size);
  text.resize(size);
  char* out = text.data();
  for (std::size_t i = 0; i < n; ++i) {
    if (i != 0 && i % kBytesPerLine == 0) {
      *out++ = '\r';
      *out++ = '\n';
    }
    out = PutByte(out, image[i]);
    *out++ = ' ';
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
    return {ByteList(image, first, kShortVersionBytes), false};
  }
  if (image.size() < kFixedVersionOffset + kShortVersionBytes) return {};
  return {ByteList(image, kFixedVersionOffset, kShortVersionBytes), false};
}

}  // namespace qx
