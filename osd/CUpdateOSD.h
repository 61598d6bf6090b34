#pragma once
// The OSD page's logic without GUI types: the three OSD data texts, the region
// burns and the guard that keeps a running burn's data and device to itself.
#include <array>
#include <string>

#include "osd/OsdPageView.h"
#include "programming/Waits.h"
#include "usb/CWinUsbDevice.h"

namespace qx {

class CUpdateOSD {
 public:
  CUpdateOSD(CWinUsbDevice& device, IOsdPageView& view, CWaits& waits);

  // An Open button: `path` is what the file dialog gave, empty when cancelled.
  void OnBnClickedOpenFile(OsdRegion region, const std::string& path);
  void OnBnClickedBurn();
  bool IsBurning() const { return m_burning; }

  BOOL BurnOsdRegion(OsdRegion region);
  BOOL EraseOsdBlock(const std::string& addressText);
  BOOL StreamOsdData(const std::string& data);

  const std::string& Data(OsdRegion region) const { return m_data[static_cast<std::size_t>(region)]; }

 private:
  CWinUsbDevice& m_device;
  IOsdPageView& m_view;
  CWaits& m_waits;
  std::array<std::string, 3> m_data;  // m_colorData, m_cmdData, m_fontData
  bool m_burning = false;
};

}  // namespace qx
