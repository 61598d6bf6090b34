#pragma once
// The firmware image every file format produces: image offset = flash address,
// the length rounded up to a multiple of 32, and every byte the file does not
// give (gaps, padding) 0xFF.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "i18n/Translate.h"

namespace qx {

// Far above any chip's flash; keeps a damaged or hostile file from asking for
// gigabytes.
inline constexpr std::size_t kMaxImageBytes = std::size_t{16} << 20;

// The parsers' refusals; the loader translates them.
inline constexpr const char* kFormatIncorrectMessage =
    QX_TRANSLATE_NOOP("FirmwareLoad", "The file format is incorrect!");
inline constexpr const char* kImageTooLargeMessage =
    QX_TRANSLATE_NOOP("FirmwareLoad", "The image is larger than 16 MB!");

struct LoadedImage {
  std::vector<std::uint8_t> bytes;  // padded
  std::size_t unpaddedLength = 0;
  int padRemainder = 0;  // unpaddedLength modulo 32
};

// A parser's answer: the image, or the message that refuses the file.
struct ImageParseResult {
  std::optional<LoadedImage> image;
  std::string error;
  std::string detail;  // with some errors: where the file is damaged and how, for the log
};

// An image for `unpaddedLength` file bytes, all 0xFF; refused above the cap.
ImageParseResult BlankImage(std::size_t unpaddedLength);

// A raw binary file is the image itself.
ImageParseResult ImageFromBinary(std::span<const std::uint8_t> file);

}  // namespace qx
