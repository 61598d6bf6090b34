// The Open button: a firmware file becomes the page's image, shown in the
// Display Data panel, with its version in the log.
#include <span>

#include "image/DataDump.h"
#include "image/FirmwareLoad.h"
#include "programming/FwPageSetup.h"

namespace qx {
namespace {

// A file that loads no image leaves the last one in place: the path field and
// the Display Data panel go back to it, since that is what Burn sends.
void ShowKeptImage(FwBurnContext& ctx, const FwPageData& data) {
  ctx.view.SetPathText(data.imagePath);
  ctx.view.SetDataDump(data.m_pImage);
}

void InstallImage(FwPageData& data, LoadedImage&& image) {
  if (image.unpaddedLength >= static_cast<std::size_t>(kLargeImageLength) && data.m_bPid2404) data.m_bLargeImage = 1;
  data.m_nPadRemainder = image.padRemainder;
  data.m_nImageLen = static_cast<int>(image.bytes.size());
  data.m_pImage = std::make_shared<const std::vector<BYTE>>(std::move(image.bytes));
}

void ShowImageVersion(FwBurnContext& ctx, FwPageData& data, std::span<const BYTE> image, std::size_t unpaddedLength) {
  const ImageVersion version = FindImageVersion(image, unpaddedLength, data.m_bPid8846 != 0);
  data.m_bVerMarker = version.marker ? 1 : 0;
  ctx.InsertLog("FW Verison (Hex): " + version.text + "\r\n");
}

}  // namespace

void LoadFwImage(FwBurnContext& ctx, FwPageData& data, const std::string& path) {
  data.m_bLargeImage = 0;
  ctx.view.SetDataDump(nullptr);
  ctx.view.SetPathText(path);
  auto load = LoadFirmwareFile(path);
  if (load.outcome == FirmwareLoad::Outcome::kRefused) {
    if (!load.detail.empty()) ctx.FileFault(path + ": " + load.detail + "\r\n");
    ctx.MessageBox(load.message);
    ShowKeptImage(ctx, data);
    return;
  }
  // Another extension loads nothing and shows an empty image.
  std::shared_ptr<const std::vector<BYTE>> shown;
  std::size_t unpaddedLength = 0;
  if (load.outcome == FirmwareLoad::Outcome::kLoaded) {
    unpaddedLength = load.image.unpaddedLength;
    InstallImage(data, std::move(load.image));
    data.imagePath = path;
    shown = data.m_pImage;
  }
  ctx.view.SetDataDump(shown);
  ShowImageVersion(ctx, data, shown ? std::span<const BYTE>(*shown) : std::span<const BYTE>(), unpaddedLength);
  if (!shown) ShowKeptImage(ctx, data);
}

}  // namespace qx
