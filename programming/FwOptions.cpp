// The firmware page's options: memory size, CRC type, burn type, and the
// automatic memory-size selection when a device has been opened.
#include "image/MemorySizes.h"
#include "programming/CFWUpdate.h"
#include "protocol/Products.h"

namespace qx {

void CFWUpdate::InitPage() {
  m_nMemSizeSel = kDefaultMemSizeIndex;
  m_strMemSize = kMemorySizes[kDefaultMemSizeIndex].label;
  m_nBurnTypeSel = 0;
  m_nCrcSel = 0;
  m_view.SelectMemSize(m_nMemSizeSel);
  m_view.AppendLog("CRC8 has been selected!\r\n");
  m_bLargeImage = m_bPid2207 = m_bPid2202 = m_bPid2404 = m_bPid8846 = m_bVerifyCrc = 0;
}

void CFWUpdate::OnCbnSelchangeMemSize(int index, const std::string& text) {
  m_nMemSizeSel = index;
  m_strMemSize = text;
  m_nMemSize = MemSizeForSelection(index, text);
}

void CFWUpdate::OnCbnSelchangeCrc(int index) {
  m_nCrcSel = index;
  m_nCrcType = index == 1 ? 1 : 0;
  m_view.AppendLog(m_nCrcType ? "CRC32 has been selected!\r\n" : "CRC8 has been selected!\r\n");
}

void CFWUpdate::OnCbnSelchangeBurnType(int index) {
  m_nBurnTypeSel = index;
  m_nBurnType = index == 1 ? 1 : 0;
}

long CFWUpdate::OnDeviceOpened() {
  ++m_nDeviceOpenings;
  m_bPid2207 = m_bPid2202 = m_bPid2404 = m_bPid8846 = 0;
  if (const ProductRules product = RulesOfProduct(m_device.m_wPid); product.flagOnOpening) SetProductFlag(product.flag);
  if (m_wChipCode == 0x0100 || m_wChipCode == 0x0200) return 1;
  if (const auto index = MemSizeIndexForChipCode(m_wChipCode & 0xFF)) {
    m_nMemSizeSel = *index;
    m_nMemSize = kMemorySizes[static_cast<std::size_t>(*index)].bytes;
    m_view.SelectMemSize(*index);
  }
  return 1;
}

}  // namespace qx
