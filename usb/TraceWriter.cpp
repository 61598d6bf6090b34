#include "usb/TraceWriter.h"

#include <string>

#include "common/HexText.h"

namespace qx {

void TraceWriter::OnTransfer(const WINUSB_SETUP_PACKET& setup, std::span<const std::uint8_t> data, bool ok) {
  const auto bytes = setup.Bytes();
  std::string line = setup.IsIn() ? "in " : "out ";
  AppendHex(line, bytes);
  if (!setup.IsIn() && !data.empty()) {
    line += ' ';
    AppendHex(line, data);
  }
  line += ok ? " ok" : " fail";
  if (setup.IsIn() && ok && !data.empty()) {
    line += ' ';
    AppendHex(line, data);
  }
  std::lock_guard lock(m_mutex);
  m_out << line << '\n';
}

void TraceWriter::OnDelay(int microseconds) {
  std::lock_guard lock(m_mutex);
  m_out << "delay " << microseconds << '\n';
}

void TraceWriter::OnSleep(int milliseconds) {
  std::lock_guard lock(m_mutex);
  m_out << "sleep " << milliseconds << '\n';
}

}  // namespace qx
