// The firmware page's options: memory size, CRC type, burn type, and the
// automatic memory-size selection when a device has been opened.
#include "image/MemorySizes.h"
#include "programming/FwPageSetup.h"

namespace qx {

// Keeps the page's option choices, storing a combo's raw index beside the value the burn uses.
// Opening a device clears the product flags and may replace the chosen memory size with the
// chip's, while later selections overwrite it again. SetProductFlag only sets flags, so they have
// to be cleared before it is called.
void SetProductFlag(FwPageData& data, ProductFlag flag) {
  switch (flag) {
    case ProductFlag::Pid2207: data.m_bPid2207 = 1; break;
    case ProductFlag::Pid2404: data.m_bPid2404 = 1; break;
    case ProductFlag::Pid2202: data.m_bPid2202 = 1; break;
    case ProductFlag::Pid8846: data.m_bPid8846 = 1; break;
    case ProductFlag::None: break;
  }
}

void InitFwPage(FwBurnContext& ctx, FwPageData& data) {
  data.m_nMemSizeSel = kDefaultMemSizeIndex;
  data.m_strMemSize = kMemorySizes[kDefaultMemSizeIndex].label;
  data.m_nBurnTypeSel = 0;
  data.m_nCrcSel = 0;
  ctx.view.SelectMemSize(data.m_nMemSizeSel);
  ctx.AppendLog("CRC8 has been selected!\r\n");
  data.m_bLargeImage = data.m_bPid2207 = data.m_bPid2202 = data.m_bPid2404 = data.m_bPid8846 = data.m_bVerifyCrc = 0;
}

void SelectMemSize(FwPageData& data, int index, const std::string& text) {
  data.m_nMemSizeSel = index;
  data.m_strMemSize = text;
  data.m_nMemSize = MemSizeForSelection(index, text);
}

void SelectCrc(FwBurnContext& ctx, FwPageData& data, int index) {
  data.m_nCrcSel = index;
  // Any index but 1, including -1 for no selection, means CRC8.
  data.m_nCrcType = index == 1 ? 1 : 0;
  ctx.AppendLog(data.m_nCrcType ? "CRC32 has been selected!\r\n" : "CRC8 has been selected!\r\n");
}

void SelectBurnType(FwPageData& data, int index) {
  data.m_nBurnTypeSel = index;
  data.m_nBurnType = index == 1 ? 1 : 0;
}

void SetUpForOpenedDevice(FwBurnContext& ctx, FwPageData& data) {
  data.m_bPid2207 = data.m_bPid2202 = data.m_bPid2404 = data.m_bPid8846 = 0;
  if (const ProductRules product = RulesOfProduct(ctx.productId); product.flagOnOpening)
    SetProductFlag(data, product.flag);
  // Both codes have a low byte of 0, which states no size, so the current selection stays.
  if (data.m_wChipCode == 0x0100 || data.m_wChipCode == 0x0200) return;
  // When no index comes back, the selection and m_nMemSize stay as they were.
  if (const auto index = MemSizeIndexForChipCode(data.m_wChipCode & 0xFF)) {
    data.m_nMemSizeSel = *index;
    data.m_nMemSize = kMemorySizes[static_cast<std::size_t>(*index)].bytes;
    ctx.view.SelectMemSize(*index);
  }
}

}  // namespace qx
