#pragma once
// Whether the process that made a temporary file still runs, so a later run
// can reclaim what a killed one left behind.
#include <cstdint>

namespace qx {

std::uint64_t CurrentProcessId();
// True unless the process is known to have ended (a process of another user counts as running).
bool ProcessRunning(std::uint64_t id);

}  // namespace qx
