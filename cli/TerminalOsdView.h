#pragma once
// The OSD page on a terminal: log lines on standard output, message boxes on
// standard error, start addresses from the command line.
#include <array>
#include <string>

#include "osd/OsdPageView.h"

namespace qx::cli {

class TerminalOsdView : public IOsdPageView {
 public:
  explicit TerminalOsdView(std::array<std::string, 3> addresses) : m_addresses(std::move(addresses)) {}

  void AppendLog(const std::string& text) override;
  void MessageBox(const std::string& text) override;
  void ShowProgress(bool) override {}
  void SetProgressPos(int) override {}
  std::string AddressText(OsdRegion region) override { return m_addresses[static_cast<std::size_t>(region)]; }
  void SetPathText(OsdRegion, const std::string&) override {}

 private:
  std::array<std::string, 3> m_addresses;
};

}  // namespace qx::cli
