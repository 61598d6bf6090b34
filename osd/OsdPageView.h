#pragma once
// How the OSD page's logic reaches the screen. The Qt page, the command line
// and the tests implement it. All calls come from the page's own thread.
#include <string>

namespace qx {

enum class OsdRegion { Color, Cmd, Font };

class IOsdPageView {
 public:
  virtual ~IOsdPageView() = default;
  // Log panel 1022; never resets the progress bar.
  virtual void AppendLog(const std::string& text) = 0;
  virtual void MessageBox(const std::string& text) = 0;
  // Progress bar 1010, range 0 to 100.
  virtual void ShowProgress(bool visible) = 0;
  virtual void SetProgressPos(int pos) = 0;
  // Start-address edits 1030, 1035, 1039 and path edits 1031, 1036, 1040.
  virtual std::string AddressText(OsdRegion region) = 0;
  virtual void SetPathText(OsdRegion region, const std::string& path) = 0;
};

}  // namespace qx
