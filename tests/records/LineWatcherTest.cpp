// The line watcher against a real server: every station's row, a change
// delivered by its notification long before the next tick, a failure said
// and not retried when asked so, and a stop that does not wait for a server
// that never answers.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

#include "records/LineWatcher.h"
#include "support/PgTestSupport.h"

namespace qx {
namespace {

using namespace std::chrono_literals;

// The watcher's readings as they come, for the test's thread to wait on.
class Readings {
 public:
  LineWatcher::Callback Sink() {
    return [this](const LineReading& reading) {
      std::lock_guard lock(m_mutex);
      m_readings.push_back(reading);
      m_arrived.notify_all();
    };
  }
  // The first reading that `wanted` accepts, within `limit`.
  std::optional<LineReading> WaitFor(const std::function<bool(const LineReading&)>& wanted,
                                     std::chrono::seconds limit = 20s) {
    std::unique_lock lock(m_mutex);
    std::optional<LineReading> found;
    m_arrived.wait_for(lock, limit, [&] {
      for (const auto& reading : m_readings)
        if (wanted(reading)) return (found = reading, true);
      return false;
    });
    return found;
  }
  std::size_t Count() {
    std::lock_guard lock(m_mutex);
    return m_readings.size();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_arrived;
  std::vector<LineReading> m_readings;
};

StationState Station(const std::string& name, const std::string& state, int passed) {
  StationState s;
  s.host = "line-3";
  s.station = name;
  s.jobName = "tv-main";
  s.state = state;
  s.passed = passed;
  s.startedAt = s.changedAt = 1'800'000'000;
  return s;
}

const StationRow* Find(const LineReading& reading, const std::string& station) {
  for (const auto& row : reading.stations)
    if (row.state.station == station) return &row;
  return nullptr;
}

TEST(LineWatcherTest, ReadsEveryStationAndFollowsAChangeByItsNotification) {
  test::ScratchDatabase scratch("qx_line_watcher");
  DbError error;
  auto writer = RecordsDb::Connect(scratch.Url(), 10s, error);
  ASSERT_TRUE(writer) << error.message;
  ASSERT_TRUE(WriteStationState(*writer, Station("alpha", "waiting", 3), error)) << error.message;
  ASSERT_TRUE(WriteStationState(*writer, Station("beta", "refused", 0), error)) << error.message;

  Readings readings;
  // A tick far away: only the notification can bring the change in time.
  LineWatcher watcher({scratch.Url(), 10min}, readings.Sink());
  const auto first = readings.WaitFor([](const LineReading& r) { return r.stations.size() == 2; });
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->connected);
  EXPECT_EQ(Find(*first, "beta")->state.state, "refused");
  EXPECT_LT(Find(*first, "alpha")->silentSeconds, 30);

  auto burning = Station("alpha", "burning", 4);
  burning.burning = 2;
  ASSERT_TRUE(WriteStationState(*writer, burning, error)) << error.message;
  const auto changed = readings.WaitFor([](const LineReading& r) {
    const auto* alpha = Find(r, "alpha");
    return alpha && alpha->state.passed == 4;
  });
  ASSERT_TRUE(changed);
  EXPECT_EQ(Find(*changed, "alpha")->state.state, "burning");
  EXPECT_EQ(Find(*changed, "alpha")->state.burning, 2);
  EXPECT_EQ(Find(*changed, "beta")->state.state, "refused");

  watcher.Stop();
  const auto seen = readings.Count();
  ASSERT_TRUE(WriteStationState(*writer, Station("gamma", "waiting", 0), error)) << error.message;
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(readings.Count(), seen) << "a reading after the stop";
}

TEST(LineWatcherTest, SaysAFailureAndEndsWhenAskedNotToRetry) {
  test::ScratchDatabase scratch("qx_line_watcher_gone");
  std::string url = scratch.Url() + " port=1";  // nothing listens there
  Readings readings;
  LineWatcher watcher({url, 1s, 5s, 0ms}, readings.Sink());
  watcher.WaitUntilEnded();
  ASSERT_EQ(readings.Count(), 1u);
  const auto reading = readings.WaitFor([](const LineReading&) { return true; });
  EXPECT_FALSE(reading->connected);
  EXPECT_EQ(reading->error.kind, DbFailure::Unreachable);
  EXPECT_FALSE(reading->error.message.empty());
}

TEST(LineWatcherTest, StopsAtOnceWhileTheServerDoesNotAnswer) {
  // A server that takes the connection and never says a word.
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 4), 0);
  socklen_t length = sizeof address;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  const std::string url = "host=127.0.0.1 port=" + std::to_string(ntohs(address.sin_port)) +
                          " dbname=line user=line connect_timeout=60";

  Readings readings;
  auto watcher = std::make_unique<LineWatcher>(LineWatcherOptions{url, 1s, 60s, 5s}, readings.Sink());
  std::this_thread::sleep_for(300ms);  // well inside its connection attempt
  const auto before = std::chrono::steady_clock::now();
  watcher.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
  EXPECT_EQ(readings.Count(), 0u);
  ::close(listener);  // the thread left behind sees the link end and goes
}

}  // namespace
}  // namespace qx
