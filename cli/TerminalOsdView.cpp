#include "cli/TerminalOsdView.h"

#include <iostream>
#include <sstream>

namespace qx::cli {

void TerminalOsdView::AppendLog(const std::string& text) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::cout << line << std::endl;  // flushed, so a script sees each region as it finishes
  }
}

void TerminalOsdView::MessageBox(const std::string& text) { std::cerr << text << std::endl; }

}  // namespace qx::cli
