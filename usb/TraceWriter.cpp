#include "usb/TraceWriter.h"

#include <algorithm>
#include <charconv>

#include "common/HexText.h"

namespace qx {

// Lines are built in one reused buffer and written whole: with eight boards
// tracing, a line per byte and delay, formatting through the stream's number
// and locale machinery took a visible share of the batch's CPU.

void TraceWriter::OnTransfer(const WINUSB_SETUP_PACKET& setup, std::span<const std::uint8_t> data, bool ok) {
  std::lock_guard lock(m_mutex);
  m_line.assign(setup.IsIn() ? "in " : "out ");
  AppendHex(m_line, setup.Bytes());
  if (!setup.IsIn() && !data.empty()) {
    m_line += ' ';
    AppendHex(m_line, data);
  }
  m_line += ok ? " ok" : " fail";
  if (setup.IsIn() && ok && !data.empty()) {
    m_line += ' ';
    AppendHex(m_line, data);
  }
  m_line += '\n';
  m_out.write(m_line.data(), static_cast<std::streamsize>(m_line.size()));
}

void TraceWriter::OnDelay(int microseconds) { WriteWait("delay ", microseconds); }

void TraceWriter::OnSleep(int milliseconds) { WriteWait("sleep ", milliseconds); }

void TraceWriter::WriteWait(std::string_view word, int amount) {
  char text[32];
  char* end = std::copy(word.begin(), word.end(), text);
  end = std::to_chars(end, text + sizeof text - 1, amount).ptr;
  *end++ = '\n';
  std::lock_guard lock(m_mutex);
  m_out.write(text, end - text);
}

}  // namespace qx
