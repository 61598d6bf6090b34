#pragma once
// How the firmware page's logic reaches the screen. The Qt page, the command
// line and the tests implement it; calls may come from the burn thread.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qx {

class IFwPageView {
 public:
  virtual ~IFwPageView() = default;
  // Log panel 1018. AppendLog also sets the progress bar to 0; InsertLog does not.
  virtual void AppendLog(const std::string& text) = 0;
  virtual void InsertLog(const std::string& text) = 0;
  virtual void MessageBox(const std::string& text) = 0;
  // Where a refused file is damaged, one line ending in CR LF, just before the
  // refusal's message box. The window shows it in the log panel; the command
  // line prints it on standard error with the box.
  virtual void FileFault(const std::string& text) { InsertLog(text); }
  // Progress bar 1010 and its percentage label 1019.
  virtual void SetProgressPos(int pos) = 0;
  virtual void ShowProgress(bool visible) = 0;
  virtual void SetPercentText(const std::string& text) = 0;
  virtual void EnablePage(bool enabled) = 0;
  // Display Data panel 1017: the image in FormatDataDump's rows, empty for
  // null. A loaded image is never changed, so the view may keep it and format
  // only the rows it shows (FormatDataDumpRow).
  virtual void SetDataDump(std::shared_ptr<const std::vector<std::uint8_t>> image) = 0;
  // Path field 1015.
  virtual void SetPathText(const std::string& path) = 0;
  // Memory Size combo 1020, selected without a selection-change notification.
  virtual void SelectMemSize(int index) = 0;
  // Packet Size 1008 and Packet Num 1006.
  virtual std::string PacketSizeText() = 0;
  virtual std::string PacketNumText() = 0;
  virtual void SetPacketSizeText(const std::string& text) = 0;
  // The burn worker's last call, however the burn ended (also when the
  // pre-burn check refused it); `completed` as qxprog's exit status tells it.
  virtual void BurnEnded(bool completed) { (void)completed; }
};

}  // namespace qx
