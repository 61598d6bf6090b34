#pragma once
// The protocol's two waits: microsecond busy waits between requests, and long
// pauses during which the calling thread keeps processing its events. Both run
// on an injectable clock so tests never sleep through them.
#include <chrono>
#include <functional>

#include "usb/Trace.h"

namespace qx {

using WaitClock = std::chrono::steady_clock;

class IClock {
 public:
  virtual ~IClock() = default;
  virtual WaitClock::time_point Now() = 0;
  // Blocks without spinning a core for up to `duration`.
  virtual void Sleep(WaitClock::duration duration) = 0;
  // Blocks without spinning until about `deadline`: the system may wake the
  // thread a little late (or, on a coarse timer, early).
  virtual void SleepUntil(WaitClock::time_point deadline) { Sleep(deadline - Now()); }
  // Spins until `deadline`.
  virtual void SpinUntil(WaitClock::time_point deadline) {
    while (Now() < deadline) {
    }
  }
  // Lets this thread's sleeps wake up to `slack` after their deadline, so that
  // the system can serve several threads' wakes with one timer interrupt;
  // zero asks for the finest it has. Cheap when the slack is unchanged. False
  // where the system has no such setting.
  virtual bool SetWakeSlack(WaitClock::duration slack) {
    (void)slack;
    return false;
  }
  // The granularity of the timer the sleeps wake on, as the system reports it:
  // a sleep may wake up to this much after its deadline however idle the machine.
  virtual WaitClock::duration TimerResolution() { return std::chrono::nanoseconds(1); }
};

IClock& SystemClock();

// A clock that only moves when waited on.
class ManualClock : public IClock {
 public:
  WaitClock::time_point Now() override { return m_now; }
  void Sleep(WaitClock::duration duration) override { m_now += duration; }
  void SleepUntil(WaitClock::time_point deadline) override { m_now = std::max(m_now, deadline); }
  void SpinUntil(WaitClock::time_point deadline) override { m_now = std::max(m_now, deadline); }
  void Advance(WaitClock::duration duration) { m_now += duration; }

 private:
  WaitClock::time_point m_now{};
};

// Processes the calling thread's pending events, waiting for them at most
// `maxWait`. The GUI installs Qt's event dispatch for its own thread; a
// thread that installs one removes it (nullptr) before it ends.
using EventPump = std::function<void(WaitClock::duration maxWait)>;
void SetThreadEventPump(EventPump pump);

class CWaits {
 public:
  explicit CWaits(IClock& clock = SystemClock(), ITraceSink* trace = nullptr)
      : m_clock(&clock), m_trace(trace), m_timerResolution(clock.TimerResolution()) {}

  void DelayMicroseconds(int microseconds);
  void PumpingSleep(int milliseconds);

  IClock& Clock() { return *m_clock; }
  void SetTraceSink(ITraceSink* trace) { m_trace = trace; }
  // How long before a delay's deadline the sleep hands over to spinning.
  WaitClock::duration SpinMargin() const { return m_lateness.Margin(); }
  // True when the clock's timer is too coarse for short delays to be slept.
  // Asked of the clock, never guessed from late wakes: on a busy machine most
  // wakes may be late, and spinning would only make them later.
  bool CoarseTimer() const;

 private:
  // Learns how late this thread's sleeps wake: the margin, where nine wakes
  // in ten come before it, so a delay sleeps all but that much and spins the
  // rest (never early, and little CPU); and, for a coarse timer, the latest
  // recent wake, which says which delays are worth a sleep.
  class LatenessEstimate {
   public:
    WaitClock::duration Margin() const { return m_margin; }
    WaitClock::duration Latest() const { return m_latest; }
    void Observe(WaitClock::duration lateness);

   private:
    WaitClock::duration m_margin = std::chrono::microseconds(20);
    WaitClock::duration m_latest{};
  };

  WaitClock::duration SleepFor(WaitClock::duration delay);
  bool ShareWakes();

  IClock* m_clock;
  ITraceSink* m_trace;
  LatenessEstimate m_lateness;
  WaitClock::duration m_timerResolution;
  int m_spunSinceProbe = 0;
  bool m_sharingWakes = false;
  int m_votesToSwitch = 0;
};

}  // namespace qx
