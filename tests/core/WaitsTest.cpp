// The protocol waits: real microsecond busy waits, and pauses that keep the
// calling thread's events flowing.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <future>
#include <thread>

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

// A clock whose sleeps wake off their deadline by a set amount, early or late,
// and whose spinning is recorded, as a loaded system's timers behave.
class SloppyClock : public IClock {
 public:
  explicit SloppyClock(WaitClock::duration wakeOffset) : m_wakeOffset(wakeOffset) {}
  WaitClock::time_point Now() override { return m_now; }
  void Sleep(WaitClock::duration duration) override { m_now += duration; }
  void SleepUntil(WaitClock::time_point deadline) override {
    sleptUntil.push_back(deadline);
    m_now = std::max(m_now, deadline + m_wakeOffset);
  }
  void SpinUntil(WaitClock::time_point deadline) override {
    if (deadline > m_now) spun += deadline - m_now;
    m_now = std::max(m_now, deadline);
  }

  std::vector<WaitClock::time_point> sleptUntil;
  WaitClock::duration spun{};

 private:
  WaitClock::time_point m_now{};
  WaitClock::duration m_wakeOffset;
};

TEST(Waits, NoDelayEndsBeforeItsDeadlineWhateverTheSleepDoes) {
  using std::chrono::microseconds;
  for (const auto offset : {microseconds(-80), microseconds(0), microseconds(4), microseconds(900)}) {
    SloppyClock clock(offset);
    test::TraceLines trace;
    CWaits waits(clock, &trace);
    for (const int delay : {1, 15, 100, 1000, 5000, 100}) {
      const auto start = clock.Now();
      waits.DelayMicroseconds(delay);
      EXPECT_GE(clock.Now() - start, microseconds(delay)) << "wake offset " << offset.count() << " us";
    }
    EXPECT_EQ(trace.Lines(), (std::vector<std::string>{"delay 1", "delay 15", "delay 100", "delay 1000",
                                                       "delay 5000", "delay 100"}));
  }
}

TEST(Waits, DelaysSleepAllButAMarginLearntFromHowLateSleepsWake) {
  using std::chrono::microseconds;
  SloppyClock prompt(microseconds(0));
  CWaits waits(prompt);
  for (int i = 0; i < 200; ++i) waits.DelayMicroseconds(1000);
  // Prompt wakes shrink the spin to its floor: nearly the whole delay is slept.
  EXPECT_LE(waits.SpinMargin(), microseconds(5));
  EXPECT_LE(prompt.spun, 200 * microseconds(20));

  // Wakes 30 us late: the margin grows past that, and delays end on time again.
  SloppyClock late(microseconds(30));
  CWaits lateWaits(late);
  for (int i = 0; i < 100; ++i) lateWaits.DelayMicroseconds(1000);
  EXPECT_GE(lateWaits.SpinMargin(), microseconds(30));
  const auto start = late.Now();
  lateWaits.DelayMicroseconds(1000);
  EXPECT_EQ(late.Now() - start, microseconds(1000));

  // One awful wake among prompt ones barely moves it.
  SloppyClock awful(microseconds(5000));
  CWaits awfulWaits(awful);
  awfulWaits.DelayMicroseconds(10000);
  EXPECT_LE(awfulWaits.SpinMargin(), microseconds(25));
}

TEST(Waits, ShortDelaysSpinAndLoadedMachinesNeverSpinMoreThanAQuarterOfADelay) {
  using std::chrono::microseconds;
  SloppyClock loaded(microseconds(150));
  CWaits waits(loaded);
  for (int i = 0; i < 1000; ++i) waits.DelayMicroseconds(100);
  // Every 100 us delay still sleeps, and none spins more than its last quarter.
  EXPECT_EQ(loaded.sleptUntil.size(), 1000u);
  EXPECT_LE(loaded.spun, 1000 * microseconds(25));

  SloppyClock prompt(microseconds(0));
  CWaits shortWaits(prompt);
  shortWaits.DelayMicroseconds(10);
  EXPECT_TRUE(prompt.sleptUntil.empty());
  EXPECT_EQ(prompt.spun, microseconds(10));
}

// A clock whose sleeps wake when a rule says, given the deadline, and whose
// timer has a given resolution; spinning is recorded.
class RuledClock : public IClock {
 public:
  using WakeRule = std::function<WaitClock::time_point(WaitClock::time_point deadline)>;
  explicit RuledClock(WakeRule wake, WaitClock::duration resolution = std::chrono::nanoseconds(1))
      : m_wake(std::move(wake)), resolution(resolution) {}
  WaitClock::duration TimerResolution() override { return resolution; }
  WaitClock::time_point Now() override { return m_now; }
  void Sleep(WaitClock::duration duration) override { m_now += duration; }
  void SleepUntil(WaitClock::time_point deadline) override {
    ++sleeps;
    m_now = std::max(m_now, m_wake(deadline));
  }
  void SpinUntil(WaitClock::time_point deadline) override {
    if (deadline > m_now) spun += deadline - m_now;
    m_now = std::max(m_now, deadline);
  }

  int sleeps = 0;
  WaitClock::duration spun{};

 private:
  WaitClock::time_point m_now{};
  WakeRule m_wake;

 public:
  WaitClock::duration resolution;
};

TEST(Waits, OnACoarseTimerOnlyDelaysLongerThanItsLatenessAreSlept) {
  using std::chrono::microseconds;
  // Wakes on the next whole millisecond after the deadline, 40 us after the tick.
  RuledClock clock(
      [](WaitClock::time_point deadline) {
        const auto tick = std::chrono::ceil<std::chrono::milliseconds>(deadline.time_since_epoch());
        return WaitClock::time_point(tick) + microseconds(40);
      },
      std::chrono::milliseconds(1));
  CWaits waits(clock);
  ASSERT_TRUE(waits.CoarseTimer());

  // A thousand 100 us delays take about 100 ms, not a thousand ticks.
  const auto start = clock.Now();
  for (int i = 0; i < 1000; ++i) waits.DelayMicroseconds(100);
  EXPECT_LE(clock.Now() - start, microseconds(110'000));
  // A delay longer than the timer's lateness still sleeps most of its length.
  const int sleeps = clock.sleeps;
  const auto spun = clock.spun;
  const auto longStart = clock.Now();
  waits.DelayMicroseconds(8000);
  EXPECT_EQ(clock.sleeps, sleeps + 1);
  EXPECT_GE(clock.Now() - longStart, microseconds(8000));
  EXPECT_LE(clock.spun - spun, microseconds(1100));
}

TEST(Waits, ALoadedMachinesLateWakesAreNoCoarseTimer) {
  using std::chrono::microseconds;
  struct Load {
    const char* what;
    int lateOf3;  // wakes in every three that come late
    microseconds late;
  };
  // As when boards outnumber cores: some wakes very late, or most of them
  // (saturated), even every one; the timer itself stays fine.
  for (const Load& load : {Load{"one in three 2 ms late", 1, microseconds(2000)},
                           Load{"two in three 2 ms late", 2, microseconds(2000)},
                           Load{"every wake 400 us late", 3, microseconds(400)}}) {
    int wake = 0;
    RuledClock clock([&](WaitClock::time_point deadline) {
      return deadline + (++wake % 3 < load.lateOf3 ? load.late : microseconds(5));
    });
    CWaits waits(clock);
    for (int i = 0; i < 3000; ++i) waits.DelayMicroseconds(100);
    EXPECT_FALSE(waits.CoarseTimer()) << load.what;
    // Every delay still sleeps and spins no more than its last quarter.
    EXPECT_EQ(clock.sleeps, 3000) << load.what;
    EXPECT_LE(clock.spun, 3000 * microseconds(25)) << load.what;
  }
}

TEST(Waits, ATimerMadeFineWhileCoarseIsNoticed) {
  using std::chrono::microseconds;
  RuledClock clock([](WaitClock::time_point deadline) { return deadline + microseconds(5); },
                   std::chrono::milliseconds(15));
  CWaits waits(clock);
  ASSERT_TRUE(waits.CoarseTimer());
  // Another program raises the system's timer resolution.
  clock.resolution = microseconds(1);
  for (int i = 0; i < 2000; ++i) waits.DelayMicroseconds(100);
  EXPECT_FALSE(waits.CoarseTimer());
  EXPECT_GT(clock.sleeps, 900);
}

// A clock whose every sleep waits until the test lets it go: a delay under way
// on another thread for as long as the test needs.
class HeldClock : public ManualClock {
 public:
  explicit HeldClock(std::shared_future<void> release) : m_release(std::move(release)) {}
  void SleepUntil(WaitClock::time_point deadline) override {
    asleep.set_value();
    m_release.wait();
    ManualClock::SleepUntil(deadline);
  }
  std::promise<void> asleep;

 private:
  std::shared_future<void> m_release;
};

// Wakes 40 us late, past any margin a delay may spin, so each sleep asks for
// all of the delay but the most it may spin; records that and the slack asked.
class SlackRecordingClock : public RuledClock {
 public:
  SlackRecordingClock() : RuledClock([](WaitClock::time_point deadline) { return deadline + std::chrono::microseconds(40); }) {}
  void SleepUntil(WaitClock::time_point deadline) override {
    lastSleep = deadline - Now();
    RuledClock::SleepUntil(deadline);
  }
  bool SetWakeSlack(WaitClock::duration slack) override {
    if (slacks.empty() || slacks.back() != slack) slacks.push_back(slack);
    return honoursSlack;
  }
  bool honoursSlack = true;
  WaitClock::duration lastSleep{};
  std::vector<WaitClock::duration> slacks;
};

TEST(Waits, WakesAreSharedOnlyWhileOtherThreadsDelayToo) {
  using std::chrono::microseconds;
  SlackRecordingClock clock;
  CWaits waits(clock);
  const auto mostSpun = [&] {
    for (int i = 0; i < 200; ++i) waits.DelayMicroseconds(100);
    return microseconds(100) - clock.lastSleep;
  };
  // Alone: the finest timer, and a delay may spin its last quarter.
  EXPECT_EQ(mostSpun(), microseconds(25));
  EXPECT_EQ(clock.slacks, (std::vector<WaitClock::duration>{WaitClock::duration::zero()}));

  // Another board's delay is under way the whole time: after a run of delays
  // that see it, wakes may slip 13 us, and a delay may spin its last third.
  std::promise<void> release;
  HeldClock otherClock(release.get_future().share());
  std::thread other([&] { CWaits(otherClock).DelayMicroseconds(100); });
  otherClock.asleep.get_future().wait();
  EXPECT_EQ(mostSpun(), WaitClock::duration(microseconds(100)) / 3);
  // A system without the setting (Windows) keeps wakes where they were, and the quarter.
  clock.honoursSlack = false;
  EXPECT_EQ(mostSpun(), microseconds(25));
  clock.honoursSlack = true;
  release.set_value();
  other.join();
  // Alone again: back to the finest timer, one move each way.
  EXPECT_EQ(mostSpun(), microseconds(25));
  EXPECT_EQ(clock.slacks, (std::vector<WaitClock::duration>{WaitClock::duration::zero(), microseconds(13),
                                                            WaitClock::duration::zero()}));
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
