// The system clock on POSIX systems: sleeps on absolute monotonic deadlines,
// with the thread's timer slack cut on Linux from the default 50 us to 1 ns,
// so a sleep wakes within microseconds of its deadline, or to what the waits
// ask while several boards share the machine's timer interrupts.
#ifndef _WIN32
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "programming/Waits.h"

#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace qx {
namespace {

static_assert(WaitClock::is_steady);

// The slack this thread's timers have been given; 0 until the first sleep.
thread_local unsigned long t_timerSlackNs = 0;

void SetTimerSlack(unsigned long nanoseconds) {
  if (nanoseconds == t_timerSlackNs) return;
  t_timerSlackNs = nanoseconds;
#ifdef __linux__
  ::prctl(PR_SET_TIMERSLACK, nanoseconds, 0UL, 0UL, 0UL);
#endif
}

class SteadyClock : public IClock {
 public:
  WaitClock::time_point Now() override { return WaitClock::now(); }
  void Sleep(WaitClock::duration duration) override { std::this_thread::sleep_for(duration); }
  void SleepUntil(WaitClock::time_point deadline) override {
    if (t_timerSlackNs == 0) SetTimerSlack(1);
    const auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline.time_since_epoch()).count();
    timespec at{static_cast<time_t>(since / 1'000'000'000), static_cast<long>(since % 1'000'000'000)};
    // steady_clock is CLOCK_MONOTONIC here; a signal only restarts the same absolute sleep.
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
  }
  bool SetWakeSlack(WaitClock::duration slack) override {
#ifdef __linux__
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(slack).count();
    SetTimerSlack(static_cast<unsigned long>(std::max<long long>(1, nanoseconds)));
    return true;
#else
    (void)slack;
    return false;
#endif
  }
  // A kernel without high-resolution timers reports its tick here.
  WaitClock::duration TimerResolution() override {
    timespec resolution{};
    if (::clock_getres(CLOCK_MONOTONIC, &resolution) != 0) return std::chrono::nanoseconds(1);
    return std::chrono::seconds(resolution.tv_sec) + std::chrono::nanoseconds(resolution.tv_nsec);
  }
};

}  // namespace

IClock& SystemClock() {
  static SteadyClock clock;
  return clock;
}

}  // namespace qx
#endif
