#pragma once
// A firmware page with no screen: shows nothing, and its packet fields hold
// the window's initial values. Views that keep only the log, the boxes or the
// progress derive from it and override those.
#include "programming/FwPageView.h"

namespace qx {

class HeadlessFwView : public IFwPageView {
 public:
  void AppendLog(const std::string&) override {}
  void InsertLog(const std::string&) override {}
  void MessageBox(const std::string&) override {}
  void SetProgressPos(int) override {}
  void ShowProgress(bool) override {}
  void SetPercentText(const std::string&) override {}
  void EnablePage(bool) override {}
  void SetDataDump(std::shared_ptr<const std::vector<std::uint8_t>>) override {}
  void SetPathText(const std::string&) override {}
  void SelectMemSize(int) override {}
  std::string PacketSizeText() override { return "32"; }
  std::string PacketNumText() override { return "0"; }
  void SetPacketSizeText(const std::string&) override {}
};

}  // namespace qx
