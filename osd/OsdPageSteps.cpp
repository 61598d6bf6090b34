// The OSD page's Open and Burn buttons as functions.
#include "i18n/Translate.h"
#include "osd/OsdFileLoader.h"
#include "osd/OsdSteps.h"

namespace qx {

std::string LoadOsdRegionFile(OsdBurnContext& ctx, OsdRegion region, const std::string& path) {
  if (path.empty()) {
    ctx.MessageBox(Tr("CUpdateOSD", "未选择任何文件"));
    return {};
  }
  ctx.view.SetPathText(region, path);
  OsdFileText loaded = ReadOsdFile(path);
  // A failed read comes with empty text, so after the message the caller gets the same empty
  // string as for a cancelled dialog.
  if (!loaded.failure.empty()) ctx.MessageBox(loaded.failure);
  return std::move(loaded.text);
}

BOOL BurnOsdData(OsdBurnContext& ctx, const std::array<std::string, 3>& data) {
  const auto text = [&data](OsdRegion region) -> const std::string& { return data[static_cast<std::size_t>(region)]; };
  // All three texts are checked before the first request goes out, so a missing one stops the burn
  // before anything is erased.
  for (OsdRegion region : {OsdRegion::Cmd, OsdRegion::Color, OsdRegion::Font}) {
    if (text(region).empty()) {
      ctx.MessageBox(Tr("CUpdateOSD", "请先选择升级的文件"));
      return false;
    }
  }
  // The chain stops at the first region that fails; the regions after it are not erased.
  const BOOL burnt = BurnOsdRegion(ctx, OsdRegion::Color, text(OsdRegion::Color)) &&
                     BurnOsdRegion(ctx, OsdRegion::Cmd, text(OsdRegion::Cmd)) &&
                     BurnOsdRegion(ctx, OsdRegion::Font, text(OsdRegion::Font));
  // BurnOsdRegion hides the bar only on success, so a failed burn is cleared here.
  ctx.view.ShowProgress(false);
  ctx.view.SetProgressPos(0);
  return burnt;
}

}  // namespace qx
