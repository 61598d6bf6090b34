/*
 * Shows a burn on two streams that usually share one screen. The bar is drawn without a newline
 * and stays on the cursor's line, so the methods that print text call ClearBar() first. m_lastPos
 * is the position now drawn, or -1 when no bar is on the line. One mutex guards the bar, the log
 * and the texts, since calls may come from different threads.
 */
#include "cli/TerminalFwView.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace qx::cli {

std::string TerminalLines(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  // Drops a CR only when LF follows: "a\r\nb\rc" keeps the CR before "c".
  for (std::size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
  return out;
}

TerminalFwView::TerminalFwView() : m_barOnTerminal(isatty(STDERR_FILENO) == 1) {}

TerminalFwView::~TerminalFwView() {
  if (m_barOnTerminal && m_lastPos >= 0) std::fputs("\n", stderr);
}

// m_log keeps the text as it came, CR included; only the printed copy is converted. The flush puts
// the text out before a new bar is drawn on the other stream.
void TerminalFwView::PrintLog(const std::string& text) {
  std::lock_guard lock(m_mutex);
  ClearBar();
  m_log += text;
  std::fputs(TerminalLines(text).c_str(), stdout);
  std::fflush(stdout);
}

void TerminalFwView::AppendLog(const std::string& text) { PrintLog(text); }
void TerminalFwView::InsertLog(const std::string& text) { PrintLog(text); }

void TerminalFwView::MessageBox(const std::string& text) {
  std::lock_guard lock(m_mutex);
  ClearBar();
  m_boxes.push_back(text);
  std::fprintf(stderr, "%s\n", text.c_str());
}

void TerminalFwView::FileFault(const std::string& text) {
  std::lock_guard lock(m_mutex);
  ClearBar();
  std::fprintf(stderr, "qxprog: %s", TerminalLines(text).c_str());
}

void TerminalFwView::SetProgressPos(int pos) {
  std::lock_guard lock(m_mutex);
  if (!m_barOnTerminal || !m_barShown || pos == m_lastPos) return;
  m_lastPos = pos;
  // Fifty cells of two percent each: 73 gives 36 marks and 14 blanks.
  const int filled = std::clamp(pos, 0, 100) / 2;
  std::fprintf(stderr, "\r[%s%s] %3d %%", std::string(static_cast<std::size_t>(filled), '#').c_str(),
               std::string(static_cast<std::size_t>(50 - filled), ' ').c_str(), pos);
  std::fflush(stderr);
}

void TerminalFwView::ShowProgress(bool visible) {
  std::lock_guard lock(m_mutex);
  if (!visible) ClearBar();
  m_barShown = visible;
  // Forgets the old position, so that the next bar is drawn even at the same value.
  m_lastPos = -1;
}

// The caller must hold m_mutex, which is not recursive. The sequence returns to column one and
// erases to the end of the line.
void TerminalFwView::ClearBar() {
  if (m_barOnTerminal && m_lastPos >= 0) std::fputs("\r\033[K", stderr);
  m_lastPos = -1;
}

std::string TerminalFwView::PacketSizeText() {
  std::lock_guard lock(m_mutex);
  return m_packetSize;
}

std::string TerminalFwView::PacketNumText() {
  std::lock_guard lock(m_mutex);
  return m_packetNum;
}

void TerminalFwView::SetPacketSizeText(const std::string& text) {
  std::lock_guard lock(m_mutex);
  m_packetSize = text;
}

void TerminalFwView::BurnEnded(bool completed) {
  std::lock_guard lock(m_mutex);
  ClearBar();
  m_burnOutcome = completed;
}

std::optional<bool> TerminalFwView::BurnOutcome() const {
  std::lock_guard lock(m_mutex);
  return m_burnOutcome;
}

std::string TerminalFwView::Log() const {
  std::lock_guard lock(m_mutex);
  return m_log;
}

}  // namespace qx::cli
