#include "usb/TraceWriter.h"

#include <string>

namespace qx {
namespace {

void AppendHex(std::string& line, std::span<const std::uint8_t> bytes) {
  static const char* digits = "0123456789abcdef";
  for (std::uint8_t b : bytes) {
    line += digits[b >> 4];
    line += digits[b & 0xF];
  }
}

}  // namespace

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
