#include "cli/StopSignals.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace qx::cli {
namespace {

std::atomic<bool> g_stopRequested{false};
std::atomic<bool> g_stopTaken{false};
std::atomic<bool> g_quitting{false};
std::function<void()> g_abandon;
std::thread g_watcher;

// A signal sent twice in a row by one sender (as `timeout` sends it to the
// process and to its group) is one; a second one later than this is meant.
constexpr auto kSameSignal = std::chrono::milliseconds(200);

// Never runs (the signals stay blocked): installed so that a disposition of
// SIG_IGN, which a shell gives the commands it starts in the background,
// does not discard them before the watcher can take them.
void Unused(int) {}

sigset_t StopSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

void Watch() {
  const sigset_t set = StopSet();
  std::chrono::steady_clock::time_point first{};
  while (true) {
    int signal = 0;
    if (sigwait(&set, &signal) != 0) continue;
    if (g_quitting) return;
    const auto now = std::chrono::steady_clock::now();
    // Taken by the run, or not taken in time because the run is stuck.
    const bool insisting =
        signal == SIGINT && g_stopRequested && (g_stopTaken || now - first > kSameSignal);
    if (insisting) g_abandon();
    if (!g_stopRequested.exchange(true)) first = now;
  }
}

}  // namespace

StopSignals::StopSignals(std::function<void()> abandon) {
  g_stopRequested = false;
  g_stopTaken = false;
  g_quitting = false;
  g_abandon = std::move(abandon);
  // Blocked here, before the run starts a thread (each inherits the mask), so
  // only the watcher ever receives them.
  const sigset_t set = StopSet();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  signal(SIGINT, Unused);
  signal(SIGTERM, Unused);
  // A line controller that stops reading the events must not end the burns:
  // events then go nowhere and the records are still written.
  signal(SIGPIPE, SIG_IGN);
  // A records file that hits its size limit must fail the write, not end the process.
  signal(SIGXFSZ, SIG_IGN);
  g_watcher = std::thread(Watch);
}

StopSignals::~StopSignals() {
  // The signals stay blocked: the run has ended, and a late one must not turn
  // its exit status into an interruption.
  g_quitting = true;
  pthread_kill(g_watcher.native_handle(), SIGTERM);
  g_watcher.join();
  g_abandon = nullptr;
}

bool StopSignals::StopRequested() const { return g_stopRequested; }
void StopSignals::StopTaken() { g_stopTaken = true; }
bool StopSignals::StopFromService() const { return false; }

}  // namespace qx::cli
