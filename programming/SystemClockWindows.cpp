// The system clock on Windows: sleeps on a high-resolution waitable timer
// (Windows 10 1803 and later), else on a plain one, which wakes only on the
// system's clock tick and so sleeps whole ticks short of the deadline or not
// at all. Either way the delay's spin ends it on time.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <thread>

#include "programming/Waits.h"

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace qx {
namespace {

static_assert(WaitClock::is_steady);

// One timer per thread, so boards burning on their own threads never share one.
class ThreadTimer {
 public:
  ThreadTimer() {
    m_handle = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    m_highResolution = m_handle != nullptr;
    if (!m_handle) m_handle = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
  }
  ~ThreadTimer() {
    if (m_handle) CloseHandle(m_handle);
  }
  ThreadTimer(const ThreadTimer&) = delete;
  ThreadTimer& operator=(const ThreadTimer&) = delete;

  bool HighResolution() const { return m_highResolution; }

  // False when the thread has no timer or it failed.
  bool Wait(WaitClock::duration duration) {
    // A relative due time counts on the system's interrupt time, which is
    // monotonic; an absolute one would follow changes of the wall clock.
    const auto units = std::chrono::duration_cast<std::chrono::nanoseconds>(duration).count() / 100;
    LARGE_INTEGER due;
    due.QuadPart = -std::max<LONGLONG>(1, units);
    return m_handle && SetWaitableTimer(m_handle, &due, 0, nullptr, nullptr, FALSE) &&
           WaitForSingleObject(m_handle, INFINITE) == WAIT_OBJECT_0;
  }

 private:
  HANDLE m_handle = nullptr;
  bool m_highResolution = false;
};

// The period of the system's clock interrupt, on which a plain timer wakes.
WaitClock::duration ClockTick() {
  DWORD adjustment = 0;
  DWORD increment = 0;
  BOOL disabled = FALSE;
  if (GetSystemTimeAdjustment(&adjustment, &increment, &disabled) && increment > 0)
    return std::chrono::nanoseconds(std::uint64_t{increment} * 100);
  return std::chrono::microseconds(15625);
}

class SteadyClock : public IClock {
 public:
  WaitClock::time_point Now() override { return WaitClock::now(); }
  void Sleep(WaitClock::duration duration) override { std::this_thread::sleep_for(duration); }
  void SleepUntil(WaitClock::time_point deadline) override {
    thread_local ThreadTimer timer;
    auto remaining = deadline - Now();
    // A plain timer may wake up to a tick late: it wakes that much early instead.
    if (!timer.HighResolution()) remaining -= m_tick;
    if (remaining <= WaitClock::duration::zero()) return;
    if (!timer.Wait(remaining)) std::this_thread::sleep_for(remaining);
  }

 private:
  const WaitClock::duration m_tick = ClockTick();
};

}  // namespace

IClock& SystemClock() {
  static SteadyClock clock;
  return clock;
}

}  // namespace qx
