#include "osd/CUpdateOSD.h"

#include "osd/FlagScope.h"
#include "osd/OsdFileLoader.h"
#include "i18n/Translate.h"

namespace qx {

CUpdateOSD::CUpdateOSD(CWinUsbDevice& device, IOsdPageView& view, CWaits& waits)
    : m_device(device), m_view(view), m_waits(waits) {}

void CUpdateOSD::OnBnClickedOpenFile(OsdRegion region, const std::string& path) {
  if (IsBurning()) return;
  if (path.empty()) {
    m_view.MessageBox(Tr("CUpdateOSD", "未选择任何文件"));
    return;
  }
  m_view.SetPathText(region, path);
  OsdFileText loaded = ReadOsdFile(path);
  if (!loaded.failure.empty()) m_view.MessageBox(loaded.failure);
  m_data[static_cast<std::size_t>(region)] = std::move(loaded.text);
}

void CUpdateOSD::SetData(OsdRegion region, std::string text) {
  if (IsBurning()) return;
  m_data[static_cast<std::size_t>(region)] = std::move(text);
}

BOOL CUpdateOSD::OnBnClickedBurn() {
  if (IsBurning()) return false;
  for (OsdRegion region : {OsdRegion::Cmd, OsdRegion::Color, OsdRegion::Font}) {
    if (Data(region).empty()) {
      m_view.MessageBox(Tr("CUpdateOSD", "请先选择升级的文件"));
      return false;
    }
  }
  BOOL burnt = false;
  {
    FlagScope burning(m_burning);
    burnt = BurnOsdRegion(OsdRegion::Color) && BurnOsdRegion(OsdRegion::Cmd) && BurnOsdRegion(OsdRegion::Font);
  }
  m_view.ShowProgress(false);
  m_view.SetProgressPos(0);
  return burnt;
}

}  // namespace qx
