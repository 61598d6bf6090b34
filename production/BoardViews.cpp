#include "production/BoardViews.h"

namespace qx {

void BoardLogSink::Log(const std::string& text) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    start = end + 1;
    if (line.empty()) continue;
    m_events.BoardLog(m_board, line);
  }
}

void BoardLogSink::Progress(int percent) {
  // The OSD burn moves its bar every 1 %; events come every 5 % of each step.
  percent -= percent % kProgressStep;
  if (percent == m_lastPercent) return;
  m_lastPercent = percent;
  m_events.BoardProgress(m_board, percent);
}

}  // namespace qx
