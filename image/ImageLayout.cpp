/*
 * Builds padded images filled with 0xFF, and copies a binary file over the start of one.
 */
#include "image/ImageLayout.h"

#include <algorithm>

#include "image/HugePages.h"

namespace qx {

ImageParseResult BlankImage(std::size_t unpaddedLength) {
  if (unpaddedLength > kMaxImageBytes) return {std::nullopt, kImageTooLargeMessage, {}};
  LoadedImage image;
  image.unpaddedLength = unpaddedLength;
  image.padRemainder = static_cast<int>(unpaddedLength % 32);
  // 33 bytes leave remainder 1, so 31 are added to make 64.
  const std::size_t padding = image.padRemainder ? 32 - static_cast<std::size_t>(image.padRemainder) : 0;
  // Reserved first, so the advice reaches the memory before assign touches it, without
  // reallocating.
  image.bytes.reserve(unpaddedLength + padding);
  AdviseHugePages(image.bytes.data(), unpaddedLength + padding);
  image.bytes.assign(unpaddedLength + padding, 0xFF);
  return {std::move(image), {}, {}};
}

ImageParseResult ImageFromBinary(std::span<const std::uint8_t> file) {
  auto result = BlankImage(file.size());
  if (result.image) std::copy(file.begin(), file.end(), result.image->bytes.begin());
  return result;
}

}  // namespace qx
