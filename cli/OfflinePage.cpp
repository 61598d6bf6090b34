/*
 * Runs the firmware page on a backend without boards and gathers its messages in a silent view.
 * Load passes the path to the page, then ReportBoxes prints what was gathered. A load succeeds
 * only when no message came and the page holds an image.
 */
#include "cli/OfflinePage.h"

#include <iostream>

#include "cli/TerminalFwView.h"

#include "usb/backends/EmulatedBackend.h"

namespace qx::cli {
namespace {

constexpr std::string_view kVersionPrefix = "FW Verison (Hex): ";

}  // namespace

void OfflinePage::SilentView::InsertLog(const std::string& text) {
  std::string_view line(text);
  if (!line.starts_with(kVersionPrefix)) return;
  line.remove_prefix(kVersionPrefix.size());
  if (line.ends_with("\r\n")) line.remove_suffix(2);
  version = line;
}

void OfflinePage::SilentView::FileFault(const std::string& text) {
  boxes.push_back("qxprog: " + TerminalLines(text.ends_with("\r\n") ? text.substr(0, text.size() - 2) : text));
}

// No board is ever added, so nothing can be sent.
OfflinePage::OfflinePage() : m_device(std::make_shared<EmulatedBackend>()) {}

bool OfflinePage::ReportBoxes() {
  for (const auto& box : m_view.boxes) std::cerr << box << "\n";
  const bool none = m_view.boxes.empty();
  // Emptied after printing, so one file's messages do not fail the next Load.
  m_view.boxes.clear();
  return none;
}

bool OfflinePage::Load(const std::string& path) {
  m_page.OnBnClickedOpen(path);
  if (!ReportBoxes()) return false;
  // Catches a page that said nothing yet has no image.
  if (!m_page.m_pImage) {
    std::cerr << "qxprog: " << path << ": " << kNotFirmwareText << "\n";
    return false;
  }
  return true;
}

}  // namespace qx::cli
