#pragma once
// The firmware page on a terminal: log lines on standard output, message boxes
// and (on a terminal) a progress bar on standard error.
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "programming/FwPageView.h"

namespace qx::cli {

class TerminalFwView : public IFwPageView {
 public:
  TerminalFwView();
  // Ends a bar still on the line, so that what follows starts a line of its own.
  ~TerminalFwView();
  TerminalFwView(const TerminalFwView&) = delete;
  TerminalFwView& operator=(const TerminalFwView&) = delete;
  void AppendLog(const std::string& text) override;
  void InsertLog(const std::string& text) override;
  void MessageBox(const std::string& text) override;
  // On standard error, with the message box it comes with.
  void FileFault(const std::string& text) override;
  void SetProgressPos(int pos) override;
  void ShowProgress(bool visible) override;
  void SetPercentText(const std::string&) override {}
  void EnablePage(bool) override {}
  void SetDataDump(std::shared_ptr<const std::vector<std::uint8_t>>) override {}  // a terminal shows no dump
  void SetPathText(const std::string&) override {}
  void SelectMemSize(int) override {}
  std::string PacketSizeText() override;
  std::string PacketNumText() override;
  void SetPacketSizeText(const std::string& text) override;
  void BurnEnded(bool completed) override;

  const std::vector<std::string>& Boxes() const { return m_boxes; }
  std::string Log() const;
  // The outcome of the last burn; empty while none has ended.
  std::optional<bool> BurnOutcome() const;

 private:
  void PrintLog(const std::string& text);
  void ClearBar();

  mutable std::mutex m_mutex;
  bool m_barOnTerminal;
  bool m_barShown = false;
  int m_lastPos = -1;
  std::string m_log, m_packetSize = "32", m_packetNum = "0";
  std::vector<std::string> m_boxes;
  std::optional<bool> m_burnOutcome;
};

// Log text as lines for a terminal: CR LF becomes a newline.
std::string TerminalLines(const std::string& text);

}  // namespace qx::cli
