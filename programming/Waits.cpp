#include "programming/Waits.h"

#include <algorithm>

namespace qx {
namespace {

thread_local EventPump t_eventPump;

using std::chrono::microseconds;
using std::chrono::nanoseconds;

// Bounds of the spin margin: below the floor a sleep's own wake-up jitter
// would make delays late; above the cap it says nothing useful.
constexpr WaitClock::duration kMinSpinMargin = microseconds(2);
constexpr WaitClock::duration kMaxSpinMargin = microseconds(200);
// A wake later than the margin raises it nine times as much as a prompt one
// lowers it, so it settles where nine wakes in ten come before it; a single
// bad wake moves it by a step only.
constexpr WaitClock::duration kMarginRaise = nanoseconds(900);
constexpr WaitClock::duration kMarginLower = nanoseconds(100);
// Shorter delays are spun whole: a sleep costs more CPU than it saves there
// and wakes later than they last.
constexpr WaitClock::duration kShortestSleptDelay = microseconds(50);

}  // namespace

void CWaits::SpinMarginEstimate::Observe(WaitClock::duration lateness) {
  m_margin += lateness > m_margin ? kMarginRaise : -kMarginLower;
  m_margin = std::clamp(m_margin, kMinSpinMargin, kMaxSpinMargin);
}

void SetThreadEventPump(EventPump pump) { t_eventPump = std::move(pump); }

void CWaits::DelayMicroseconds(int microseconds) {
  if (m_trace) m_trace->OnDelay(microseconds);
  if (microseconds <= 0) return;
  const auto delay = std::chrono::microseconds(microseconds);
  const auto deadline = m_clock->Now() + delay;
  if (delay >= kShortestSleptDelay) {
    // Three quarters of every slept delay are slept at least: on a machine
    // loaded by many boards, where wakes come late, spinning longer only
    // takes the cores the other boards' threads need to wake.
    const auto wake = deadline - std::min<WaitClock::duration>(m_spinMargin.Margin(), delay / 4);
    m_clock->SleepUntil(wake);
    m_spinMargin.Observe(m_clock->Now() - wake);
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
