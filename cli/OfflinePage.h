#pragma once
// The firmware page with no board behind it, for the commands that only read
// firmware files: it loads a file exactly as the Open button does.
#include <memory>
#include <string>
#include <vector>

#include "programming/HeadlessFwView.h"
#include "programming/CFWUpdate.h"
#include "programming/Waits.h"
#include "usb/CWinUsbDevice.h"

namespace qx::cli {

inline constexpr const char* kNotFirmwareText = "not a firmware file (the name must end in .hex, .bin or .txt)";

class OfflinePage {
 public:
  OfflinePage();

  // Loads `path`; on a refusal prints the page's message on standard error and
  // returns false.
  bool Load(const std::string& path);

  CFWUpdate& Page() { return m_page; }
  // The version bytes of the last version line.
  const std::string& Version() const { return m_view.version; }
  // Prints the page's messages (and where a refused file is damaged) on
  // standard error; true when there were none.
  bool ReportBoxes();

 private:
  // Keeps what the commands report and shows nothing itself.
  struct SilentView : HeadlessFwView {
    void InsertLog(const std::string& text) override;
    void MessageBox(const std::string& text) override { boxes.push_back(text); }
    void FileFault(const std::string& text) override;

    std::string version;
    std::vector<std::string> boxes;
  };

  CWinUsbDevice m_device;
  ManualClock m_clock;
  CWaits m_waits{m_clock};
  SilentView m_view;
  CFWUpdate m_page{m_device, m_view, m_waits};
};

}  // namespace qx::cli
