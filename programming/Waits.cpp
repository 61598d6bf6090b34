#include "programming/Waits.h"

#include <thread>

namespace qx {
namespace {

class SteadyClock : public IClock {
 public:
  WaitClock::time_point Now() override { return WaitClock::now(); }
  void Sleep(WaitClock::duration duration) override { std::this_thread::sleep_for(duration); }
};

thread_local EventPump t_eventPump;

}  // namespace

IClock& SystemClock() {
  static SteadyClock clock;
  return clock;
}

void SetThreadEventPump(EventPump pump) { t_eventPump = std::move(pump); }

void CWaits::DelayMicroseconds(int microseconds) {
  if (m_trace) m_trace->OnDelay(microseconds);
  if (microseconds <= 0) return;
  m_clock->SpinUntil(m_clock->Now() + std::chrono::microseconds(microseconds));
}

void CWaits::PumpingSleep(int milliseconds) {
  if (m_trace) m_trace->OnSleep(milliseconds);
  const auto deadline = m_clock->Now() + std::chrono::milliseconds(milliseconds);
  for (auto now = m_clock->Now(); now < deadline; now = m_clock->Now()) {
    if (t_eventPump)
      t_eventPump(deadline - now);
    else
      m_clock->Sleep(deadline - now);
  }
}

}  // namespace qx
