#pragma once
// What a firmware burn or read works through: the opened connection, the
// waits, the product it runs for, and the page's view, which is told every log
// line, box and progress step. The context keeps the last line it told the
// operator: the message of a run that failed.
#include <string>

#include "programming/FwBurnResult.h"
#include "programming/FwPageData.h"
#include "programming/FwPageView.h"
#include "programming/Waits.h"
#include "usb/CWinUsbDevice.h"

namespace qx {

struct FwBurnContext {
  FwBurnContext(CWinUsbDevice& device, CWaits& waits, IFwPageView& view, WORD productId,
                const FwBurnProgress* progress = nullptr)
      : device(device), waits(waits), view(view), productId(productId), progress(progress) {}

  CWinUsbDevice& device;
  CWaits& waits;
  IFwPageView& view;
  WORD productId;
  const FwBurnProgress* progress;  // besides the view's progress bar
  std::string said;  // the last line or box told to the operator, without its line ending

  void AppendLog(const std::string& text);
  void InsertLog(const std::string& text);
  void MessageBox(const std::string& text);
  void FileFault(const std::string& text);
};

}  // namespace qx
