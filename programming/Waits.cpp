#include "programming/Waits.h"

#include <algorithm>
#include <atomic>

namespace qx {
namespace {

// The pump lives on the heap and the thread holds a plain pointer: where
// thread_locals are emulated (mingw), one's destructor runs after its
// storage has been freed, and an ending burn thread crashed in it.
thread_local EventPump* t_eventPump = nullptr;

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
// The latest wake seen is forgotten by a sixty-fourth per wake, and counts up to this.
constexpr WaitClock::duration kMaxLatest = std::chrono::milliseconds(20);
// A timer coarser than this wakes too late for the protocol's short delays.
constexpr WaitClock::duration kCoarseTimer = microseconds(300);
// On a coarse timer the clock is asked again after this many delays spun
// whole: another program may raise the system's timer resolution.
constexpr int kProbeEvery = 1024;
// While other threads' delays are under way too (several boards burning at
// once), wakes may slip this far so that the system serves nearby ones with
// one timer interrupt: on a virtual machine, where every interrupt and wake is
// dear, eight boards then take a sixth less CPU and wake less late. A delay
// may then spin a third of its length instead of a quarter, as the window
// moves wakes later. A board burning alone keeps the finest timer.
constexpr WaitClock::duration kSharedWakeSlack = microseconds(13);
// Delays in a row that must see the other threads' delays come or go before
// the wakes are shared or no longer: a moment's lull changes nothing.
constexpr int kVotesToSwitch = 64;

std::atomic<int> g_delaysUnderway{0};

class DelayUnderway {
 public:
  DelayUnderway() { g_delaysUnderway.fetch_add(1, std::memory_order_relaxed); }
  ~DelayUnderway() { g_delaysUnderway.fetch_sub(1, std::memory_order_relaxed); }
  DelayUnderway(const DelayUnderway&) = delete;
  DelayUnderway& operator=(const DelayUnderway&) = delete;
};

}  // namespace

void CWaits::LatenessEstimate::Observe(WaitClock::duration lateness) {
  m_margin += lateness > m_margin ? kMarginRaise : -kMarginLower;
  m_margin = std::clamp(m_margin, kMinSpinMargin, kMaxSpinMargin);
  m_latest = std::clamp<WaitClock::duration>(std::max(lateness, m_latest - m_latest / 64), WaitClock::duration::zero(),
                                             kMaxLatest);
}

bool CWaits::CoarseTimer() const { return m_timerResolution > kCoarseTimer; }

void SetThreadEventPump(EventPump pump) {
  delete t_eventPump;
  t_eventPump = pump ? new EventPump(std::move(pump)) : nullptr;
}

void CWaits::DelayMicroseconds(int microseconds) {
  if (m_trace) m_trace->OnDelay(microseconds);
  if (microseconds <= 0) return;
  const DelayUnderway underway;
  const auto delay = std::chrono::microseconds(microseconds);
  const auto deadline = m_clock->Now() + delay;
  const auto early = SleepFor(delay);
  if (early < delay) {
    const auto wake = deadline - early;
    m_clock->SleepUntil(wake);
    m_lateness.Observe(m_clock->Now() - wake);
  }
  // Whatever the sleep did, the delay ends on the spin: never before its deadline.
  m_clock->SpinUntil(deadline);
}

// How long before the deadline a delay's sleep should wake: the whole delay
// when it is better spun.
WaitClock::duration CWaits::SleepFor(WaitClock::duration delay) {
  if (delay < kShortestSleptDelay) return delay;
  // Three quarters of every slept delay are slept at least (two thirds while
  // wakes are shared): on a machine loaded by many boards, where wakes come
  // late, spinning longer only takes the cores the other boards' threads need to wake.
  const auto fine = std::min<WaitClock::duration>(m_lateness.Margin(), ShareWakes() ? delay / 3 : delay / 4);
  if (!CoarseTimer()) return fine;
  // Sleep only where the delay outlasts a coarse timer's tick and its latest
  // wakes, and spin the others whole: the device's timing matters more than the CPU.
  const auto coarse = std::max(m_lateness.Latest(), m_timerResolution) + kMinSpinMargin;
  if (delay - coarse >= kShortestSleptDelay) return coarse;
  if (++m_spunSinceProbe >= kProbeEvery) {
    m_spunSinceProbe = 0;
    m_timerResolution = m_clock->TimerResolution();
  }
  return delay;
}

bool CWaits::ShareWakes() {
  const bool others = g_delaysUnderway.load(std::memory_order_relaxed) > 1;
  m_votesToSwitch = others == m_sharingWakes ? 0 : m_votesToSwitch + 1;
  if (m_votesToSwitch >= kVotesToSwitch) {
    m_sharingWakes = others;
    m_votesToSwitch = 0;
  }
  // Only a window the system honours moves wakes later and warrants the third.
  return m_clock->SetWakeSlack(m_sharingWakes ? kSharedWakeSlack : WaitClock::duration::zero()) && m_sharingWakes;
}

void CWaits::PumpingSleep(int milliseconds) {
  if (m_trace) m_trace->OnSleep(milliseconds);
  const auto deadline = m_clock->Now() + std::chrono::milliseconds(milliseconds);
  for (auto now = m_clock->Now(); now < deadline; now = m_clock->Now()) {
    if (t_eventPump)
      (*t_eventPump)(deadline - now);
    else
      m_clock->Sleep(deadline - now);
  }
}

}  // namespace qx
