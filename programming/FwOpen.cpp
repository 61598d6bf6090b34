// The Open button: a firmware file becomes the page's image, shown in the
// Display Data panel, with its version in the log.
#include "image/DataDump.h"
#include "image/FirmwareFile.h"
#include "image/HexImage.h"
#include "image/ImageLayout.h"
#include "image/TxtImage.h"
#include "programming/CFWUpdate.h"

namespace qx {
namespace {

constexpr std::size_t kLargeImageLength = 0x7FE0;
constexpr const char* kFileTooLargeMessage = "The file is too large!";

std::size_t MaxFileBytes(FirmwareFormat format) {
  return format == FirmwareFormat::kBin ? kMaxImageBytes : kMaxFirmwareTextBytes;
}

ImageParseResult ParseImage(FirmwareFormat format, std::string& contents) {
  switch (format) {
    case FirmwareFormat::kHex:
      CutAtFirstZero(contents);
      return ParseHexImage(contents);
    case FirmwareFormat::kTxt:
      CutAtFirstZero(contents);
      return ParseTxtImage(contents);
    case FirmwareFormat::kBin:
      return ImageFromBinary(std::span(reinterpret_cast<const std::uint8_t*>(contents.data()), contents.size()));
    case FirmwareFormat::kOther:
      break;
  }
  return {};
}

}  // namespace

void CFWUpdate::OnBnClickedOpen(const std::string& path) {
  m_bLargeImage = 0;
  m_view.SetDataDump({});
  m_view.SetPathText(path);
  const FirmwareFormat format = FirmwareFormatOf(LowerExtension(path));
  auto file = ReadFirmwareFile(path, MaxFileBytes(format), format != FirmwareFormat::kOther);
  if (file.status == FirmwareFileRead::Status::kFailed) {
    m_view.MessageBox("Read " + path + " File Fail\xEF\xBC\x81" + file.reason);
    return;
  }
  if (file.status == FirmwareFileRead::Status::kTooLarge) {
    m_view.MessageBox(format == FirmwareFormat::kBin ? kImageTooLargeMessage : kFileTooLargeMessage);
    return;
  }
  auto parsed = ParseImage(format, file.contents);
  if (!parsed.error.empty()) {
    m_view.MessageBox(parsed.error);
    return;
  }
  // Another extension loads nothing and shows an empty image.
  std::span<const BYTE> shown;
  std::size_t unpaddedLength = 0;
  if (parsed.image) {
    unpaddedLength = parsed.image->unpaddedLength;
    InstallImage(std::move(*parsed.image));
    shown = *m_pImage;
  }
  m_view.SetDataDump(FormatDataDump(shown));
  ShowImageVersion(shown, unpaddedLength);
}

void CFWUpdate::InstallImage(LoadedImage&& image) {
  if (image.unpaddedLength >= kLargeImageLength && m_bPid2404) m_bLargeImage = 1;
  m_nPadRemainder = image.padRemainder;
  m_nImageLen = static_cast<int>(image.bytes.size());
  m_pImage = std::make_shared<const std::vector<BYTE>>(std::move(image.bytes));
}

void CFWUpdate::ShowImageVersion(std::span<const BYTE> image, std::size_t unpaddedLength) {
  const ImageVersion version = FindImageVersion(image, unpaddedLength, m_bPid8846 != 0);
  m_bVerMarker = version.marker ? 1 : 0;
  m_view.InsertLog("FW Verison (Hex): " + version.text + "\r\n");
}

}  // namespace qx
