// The protocol waits: real microsecond busy waits, and pauses that keep the
// calling thread's events flowing.
#include <gtest/gtest.h>

#include <deque>
#include <functional>

#include "programming/Waits.h"
#include "support/TestSupport.h"

namespace qx {
namespace {

TEST(Waits, DelayMicrosecondsHoldsOnTheRealClock) {
  CWaits waits;
  const auto start = std::chrono::steady_clock::now();
  waits.DelayMicroseconds(100);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::microseconds(100));
}

TEST(Waits, ZeroAndNegativeDelaysReturnAtOnce) {
  ManualClock clock;
  CWaits waits(clock);
  const auto before = clock.Now();
  waits.DelayMicroseconds(0);
  waits.DelayMicroseconds(-5);
  EXPECT_EQ(clock.Now(), before);
}

TEST(Waits, PumpingSleepDispatchesEventsPostedDuringTheWait) {
  ManualClock clock;
  test::TraceLines trace;
  CWaits waits(clock, &trace);
  std::deque<std::function<void()>> queue;
  std::vector<std::string> handled;
  // A stand-in event loop: each pump runs what is queued and lets 100 ms pass.
  SetThreadEventPump([&](WaitClock::duration maxWait) {
    while (!queue.empty()) {
      auto event = std::move(queue.front());
      queue.pop_front();
      event();
    }
    clock.Advance(std::min<WaitClock::duration>(maxWait, std::chrono::milliseconds(100)));
    if (handled.size() < 2) queue.push_back([&] { handled.push_back("posted during the wait"); });
  });
  const auto start = clock.Now();
  waits.PumpingSleep(500);
  SetThreadEventPump(nullptr);
  EXPECT_EQ(clock.Now() - start, std::chrono::milliseconds(500));
  EXPECT_EQ(handled.size(), 2u);
  EXPECT_EQ(trace.Lines(), std::vector<std::string>{"sleep 500"});
}

TEST(Waits, PumpingSleepWithoutAPumpSleepsTheClock) {
  ManualClock clock;
  CWaits waits(clock);
  const auto start = clock.Now();
  waits.PumpingSleep(4000);
  EXPECT_EQ(clock.Now() - start, std::chrono::milliseconds(4000));
}

}  // namespace
}  // namespace qx
