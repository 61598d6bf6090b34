#pragma once
// Writes the control-transfer trace, one line per transfer or wait:
//   out <setup> [<data>] ok|fail
//   in <setup> ok|fail [<data>]
//   delay <microseconds>
//   sleep <milliseconds>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>

#include "usb/Trace.h"

namespace qx {

class TraceWriter : public ITraceSink {
 public:
  explicit TraceWriter(std::ostream& out) : m_out(out) {}
  void OnTransfer(const WINUSB_SETUP_PACKET& setupOnWire, std::span<const std::uint8_t> data, bool ok) override;
  void OnDelay(int microseconds) override;
  void OnSleep(int milliseconds) override;

 private:
  void WriteWait(std::string_view word, int amount);

  std::mutex m_mutex;
  std::ostream& m_out;
  std::string m_line;  // guarded by m_mutex
};

}  // namespace qx
