// The Open button: a firmware file becomes the page's image, shown in the
// Display Data panel, with its version in the log.
#include "image/DataDump.h"
#include "image/FirmwareLoad.h"
#include "programming/CFWUpdate.h"

namespace qx {

void CFWUpdate::OnBnClickedOpen(const std::string& path) {
  m_bLargeImage = 0;
  m_view.SetDataDump(nullptr);
  m_view.SetPathText(path);
  auto load = LoadFirmwareFile(path);
  if (load.outcome == FirmwareLoad::Outcome::kRefused) {
    if (!load.detail.empty()) m_view.FileFault(path + ": " + load.detail + "\r\n");
    m_view.MessageBox(load.message);
    return;
  }
  // Another extension loads nothing and shows an empty image.
  std::shared_ptr<const std::vector<BYTE>> shown;
  std::size_t unpaddedLength = 0;
  if (load.outcome == FirmwareLoad::Outcome::kLoaded) {
    unpaddedLength = load.image.unpaddedLength;
    InstallImage(std::move(load.image));
    shown = m_pImage;
  }
  m_view.SetDataDump(shown);
  ShowImageVersion(shown ? std::span<const BYTE>(*shown) : std::span<const BYTE>(), unpaddedLength);
}

void CFWUpdate::InstallImage(LoadedImage&& image) {
  if (image.unpaddedLength >= static_cast<std::size_t>(kLargeImageLength) && m_bPid2404) m_bLargeImage = 1;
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
