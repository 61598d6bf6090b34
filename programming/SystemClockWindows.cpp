// The system clock on Windows: sleeps on a high-resolution waitable timer
// (Windows 10 1803 and later), else on a plain one, which wakes only on the
// system's clock tick. For that one the tick is raised to a millisecond for
// the run, and a sleep wakes two ticks short of its deadline (or not at all).
// Either way the delay's spin ends it on time. Wine grants a high-resolution
// timer but wakes every timer on its server's millisecond timeouts, most of
// them a millisecond or more late: there the plain timer is used and known
// for what it is, so the protocol's 100 us delays are spun, not slept.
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

bool UnderWine() {
  static const bool wine = [] {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
  }();
  return wine;
}

// One timer per thread, so boards burning on their own threads never share one.
class ThreadTimer {
 public:
  ThreadTimer() {
    if (!UnderWine())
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

// The system's clock tick raised to a millisecond while the program runs;
// looked up at run time, so the program needs no library beyond the system's core.
class FineTimerResolution {
 public:
  FineTimerResolution() {
    m_library = LoadLibraryExW(L"winmm.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!m_library) return;
    const auto begin = reinterpret_cast<Period>(reinterpret_cast<void*>(GetProcAddress(m_library, "timeBeginPeriod")));
    m_end = reinterpret_cast<Period>(reinterpret_cast<void*>(GetProcAddress(m_library, "timeEndPeriod")));
    m_raised = begin && m_end && begin(1) == 0;
  }
  ~FineTimerResolution() {
    if (m_raised) m_end(1);
    if (m_library) FreeLibrary(m_library);
  }
  FineTimerResolution(const FineTimerResolution&) = delete;
  FineTimerResolution& operator=(const FineTimerResolution&) = delete;

  bool Raised() const { return m_raised; }

 private:
  using Period = UINT(WINAPI*)(UINT);
  HMODULE m_library = nullptr;
  Period m_end = nullptr;
  bool m_raised = false;
};

bool TickRaised() {
  static const FineTimerResolution resolution;
  return resolution.Raised();
}

// How much earlier than its deadline a plain timer is set.
WaitClock::duration PlainTimerSlack() { return TickRaised() ? std::chrono::milliseconds(2) : ClockTick(); }

// Each thread's timer, closed as the thread ends by fiber-local storage's
// callback. Not a thread_local object: mingw emulates those, and frees one's
// storage before its destructor runs, which would close whatever handle the
// freed memory then held.
ThreadTimer& TimerOfThread() {
  static const DWORD slot = FlsAlloc([](void* timer) { delete static_cast<ThreadTimer*>(timer); });
  if (slot == FLS_OUT_OF_INDEXES) {
    thread_local ThreadTimer* const unclosed = new ThreadTimer;  // no slot: the timer stays open
    return *unclosed;
  }
  auto* timer = static_cast<ThreadTimer*>(FlsGetValue(slot));
  if (!timer) {
    timer = new ThreadTimer;
    FlsSetValue(slot, timer);
  }
  return *timer;
}

class SteadyClock : public IClock {
 public:
  WaitClock::time_point Now() override { return WaitClock::now(); }
  void Sleep(WaitClock::duration duration) override { std::this_thread::sleep_for(duration); }
  void SleepUntil(WaitClock::time_point deadline) override {
    ThreadTimer& timer = TimerOfThread();
    auto remaining = deadline - Now();
    // A plain timer may wake up to a tick late: it wakes that much early instead.
    if (!timer.HighResolution()) remaining -= PlainTimerSlack();
    if (remaining <= WaitClock::duration::zero()) return;
    if (!timer.Wait(remaining)) std::this_thread::sleep_for(remaining);
  }
  // A high-resolution timer counts in the system's 100 ns units; a plain one
  // wakes on the clock tick.
  WaitClock::duration TimerResolution() override {
    if (TimerOfThread().HighResolution()) return std::chrono::nanoseconds(100);
    return TickRaised() ? std::chrono::milliseconds(1) : ClockTick();
  }
};

}  // namespace

IClock& SystemClock() {
  static SteadyClock clock;
  return clock;
}

}  // namespace qx
