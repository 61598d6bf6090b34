#include "programming/Waits.h"

#include <algorithm>

namespace qx {
namespace {

thread_local EventPump t_eventPump;

// Bounds of the spin margin: below the floor a sleep's own wake-up jitter
// would make delays late; above the cap a badly loaded moment would turn the
// delays back into busy waits for good.
constexpr WaitClock::duration kMinSpinMargin = std::chrono::microseconds(2);
constexpr WaitClock::duration kMaxSpinMargin = std::chrono::microseconds(200);

}  // namespace

void CWaits::SpinMarginEstimate::Observe(WaitClock::duration lateness) {
  // Jumps up to a late wake at once, decays slowly (1/16 a delay) when wakes are prompt.
  const auto wanted = lateness + lateness / 2;
  m_margin = wanted > m_margin ? wanted : m_margin - (m_margin - wanted) / 16;
  m_margin = std::clamp(m_margin, kMinSpinMargin, kMaxSpinMargin);
}

void SetThreadEventPump(EventPump pump) { t_eventPump = std::move(pump); }

void CWaits::DelayMicroseconds(int microseconds) {
  if (m_trace) m_trace->OnDelay(microseconds);
  if (microseconds <= 0) return;
  const auto deadline = m_clock->Now() + std::chrono::microseconds(microseconds);
  const auto wake = deadline - m_spinMargin.Margin();
  if (m_clock->Now() < wake) {
    m_clock->SleepUntil(wake);
    m_spinMargin.Observe(std::max(m_clock->Now() - wake, WaitClock::duration::zero()));
  }
  // Whatever the sleep did, the delay ends on the spin: never before its deadline.
  m_clock->SpinUntil(deadline);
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
