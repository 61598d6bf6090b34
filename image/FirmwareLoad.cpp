/*
 * Turns a path, or bytes already in memory, into a firmware image or a translated refusal. The
 * extension picks the format, which in turn sets both the size limit and the parser.
 * LoadFirmwareFile hands the bytes it read to LoadFirmwareBytes, which checks the limit again
 * because it can also be called on its own.
 */
#include "image/FirmwareLoad.h"

#include "image/HexImage.h"
#include "image/TxtImage.h"
#include "i18n/Translate.h"

namespace qx {
namespace {

using Outcome = FirmwareLoad::Outcome;

constexpr const char* kFileTooLargeMessage = QX_TRANSLATE_NOOP("FirmwareLoad", "The file is too large!");

// A binary file is the image itself, so the image's cap applies; text spends at least two
// characters on a byte and gets the larger limit.
std::size_t MaxFileBytes(FirmwareFormat format) {
  return format == FirmwareFormat::kBin ? kMaxImageBytes : kMaxFirmwareTextBytes;
}

ImageParseResult ParseImage(FirmwareFormat format, std::span<char> contents) {
  switch (format) {
    case FirmwareFormat::kHex:
      return ParseHexImage(TextUpToFirstZero(contents));
    case FirmwareFormat::kTxt:
      return ParseTxtImage(TextUpToFirstZero(contents));
    case FirmwareFormat::kBin:
      return ImageFromBinary(std::span(reinterpret_cast<const std::uint8_t*>(contents.data()), contents.size()));
    case FirmwareFormat::kOther:
      break;
  }
  // Neither image nor error: LoadFirmwareBytes takes this pair for kNotFirmware.
  return {};
}

FirmwareLoad Refused(std::string message, std::string detail = {}) {
  return {Outcome::kRefused, {}, std::move(message), std::move(detail)};
}

FirmwareLoad TooLarge(FirmwareFormat format) {
  return Refused(Tr("FirmwareLoad", format == FirmwareFormat::kBin ? kImageTooLargeMessage : kFileTooLargeMessage));
}

}  // namespace

FirmwareLoad LoadFirmwareFile(const std::string& path) {
  const FirmwareFormat format = FirmwareFormatOf(LowerExtension(path));
  // A file of another format is only opened, so one that cannot be opened is still refused with
  // the reason.
  auto file = ReadFirmwareFile(path, MaxFileBytes(format), format != FirmwareFormat::kOther);
  if (file.status == FirmwareFileRead::Status::kFailed)
    return Refused(FormatText(Tr("FirmwareLoad", "Read %1 File Fail！%2"), {path, file.reason}));
  // Checked before the read, so that a huge file is never read.
  if (file.status == FirmwareFileRead::Status::kTooLarge) return TooLarge(format);
  return LoadFirmwareBytes(format, file.Contents());
}

FirmwareLoad LoadFirmwareBytes(FirmwareFormat format, std::span<char> contents) {
  if (contents.size() > MaxFileBytes(format)) return TooLarge(format);
  auto parsed = ParseImage(format, contents);
  // Tested before the image, since a refusal has no image either and would pass for kNotFirmware.
  if (!parsed.error.empty()) return Refused(Tr("FirmwareLoad", parsed.error.c_str()), std::move(parsed.detail));
  if (!parsed.image) return {Outcome::kNotFirmware, {}, {}, {}};
  return {Outcome::kLoaded, std::move(*parsed.image), {}, {}};
}

}  // namespace qx
