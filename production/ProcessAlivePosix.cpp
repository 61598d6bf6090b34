/*
 * Probes a process with signal 0, which delivers nothing.
 */
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "production/ProcessAlive.h"

namespace qx {

std::uint64_t CurrentProcessId() { return static_cast<std::uint64_t>(::getpid()); }

bool ProcessRunning(std::uint64_t id) {
  const auto pid = static_cast<pid_t>(id);
  // To kill, zero or a negative id means a group of processes.
  if (pid <= 0 || static_cast<std::uint64_t>(pid) != id) return false;
  return ::kill(pid, 0) == 0 || errno != ESRCH;
}

}  // namespace qx
