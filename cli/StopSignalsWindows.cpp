#include "cli/StopSignals.h"

#include <atomic>
#include <csignal>

namespace qx::cli {
namespace {

std::atomic<bool> g_stopRequested{false};
std::atomic<bool> g_stopTaken{false};
std::atomic<bool> g_stopAskedOtherwise{false};  // by RequestStop(), which no new run forgets
std::function<void()> g_abandon;

// The C runtime calls this on the thread the system starts for the console's
// control event, never on a thread of the run: it may do the abandon itself.
void OnStopSignal(int signal) {
  std::signal(signal, OnStopSignal);  // handlers are reset after each call
  if (signal == SIGINT && g_stopRequested && g_stopTaken && g_abandon) g_abandon();
  g_stopRequested = true;
}

}  // namespace

StopSignals::StopSignals(std::function<void()> abandon) {
  g_stopRequested = false;
  // Read after the reset: a RequestStop() racing with it sets the flag again.
  if (g_stopAskedOtherwise) g_stopRequested = true;
  g_stopTaken = false;
  g_abandon = std::move(abandon);
  std::signal(SIGINT, OnStopSignal);
  std::signal(SIGTERM, OnStopSignal);
}

StopSignals::~StopSignals() {
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
}

bool StopSignals::StopRequested() const { return g_stopRequested; }
void StopSignals::StopTaken() { g_stopTaken = true; }
bool StopSignals::StopFromService() const { return g_stopAskedOtherwise; }

void RequestStop() {
  g_stopAskedOtherwise = true;
  g_stopRequested = true;
}

}  // namespace qx::cli
