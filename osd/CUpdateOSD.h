#pragma once
// The OSD page without GUI types: the three OSD data texts, its handlers, and
// the guard that keeps a running burn's data and device to itself. The work is
// done by the OSD functions (OsdSteps.h), called with the page's view.
#include <array>
#include <string>

#include "osd/OsdPageView.h"
#include "osd/OsdSteps.h"
#include "programming/Waits.h"
#include "usb/CWinUsbDevice.h"

namespace qx {

class CUpdateOSD {
 public:
  CUpdateOSD(CWinUsbDevice& device, IOsdPageView& view, CWaits& waits);

  // While a burn runs, its pause lets the window take clicks: Burn and Open are
  // then refused without a word (a message box would hold the burn inside its
  // pause until dismissed). Front ends should grey the buttons meanwhile and
  // not even run the file dialog; see IsBurning().

  // An Open button: `path` is what the file dialog gave, empty when cancelled.
  void OnBnClickedOpenFile(OsdRegion region, const std::string& path);
  // A region's text as ReadOsdFile makes it, from a file read earlier.
  void SetData(OsdRegion region, std::string text);
  // True when all three regions were burnt.
  BOOL OnBnClickedBurn();
  bool IsBurning() const { return m_burning || m_regionBusy; }

  BOOL BurnOsdRegion(OsdRegion region);
  BOOL EraseOsdBlock(const std::string& addressText);
  BOOL StreamOsdData(const std::string& data);

  const std::string& Data(OsdRegion region) const { return m_data[static_cast<std::size_t>(region)]; }

 private:
  OsdBurnContext Context() { return {m_device, m_waits, m_view}; }

  CWinUsbDevice& m_device;
  IOsdPageView& m_view;
  CWaits& m_waits;
  std::array<std::string, 3> m_data;  // m_colorData, m_cmdData, m_fontData
  bool m_burning = false;             // the chain of OnBnClickedBurn
  bool m_regionBusy = false;          // one BurnOsdRegion called on its own
};

}  // namespace qx
