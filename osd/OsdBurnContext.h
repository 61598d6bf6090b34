#pragma once
// What an OSD burn works through: the opened connection, the waits and the
// page's view. The context keeps the last line it told the operator: the
// message of a run that failed.
#include <string>

#include "osd/OsdPageView.h"
#include "programming/Waits.h"
#include "usb/CWinUsbDevice.h"

namespace qx {

struct OsdBurnContext {
  OsdBurnContext(CWinUsbDevice& device, CWaits& waits, IOsdPageView& view) : device(device), waits(waits), view(view) {}

  CWinUsbDevice& device;
  CWaits& waits;
  IOsdPageView& view;
  std::string said;  // the last line or box told to the operator, without its line ending

  void AppendLog(const std::string& text);
  void MessageBox(const std::string& text);
};

}  // namespace qx
