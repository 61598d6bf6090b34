/*
 * Opens a process by id and reads its exit code.
 */
#include <windows.h>

#include "production/ProcessAlive.h"

namespace qx {

std::uint64_t CurrentProcessId() { return GetCurrentProcessId(); }

bool ProcessRunning(std::uint64_t id) {
  if (id == 0 || id > 0xFFFFFFFFu) return false;
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(id));
  if (!process) return GetLastError() == ERROR_ACCESS_DENIED;
  DWORD code = 0;
  // An ended process can still be opened while another handle to it exists, so the exit code
  // decides.
  const bool running = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
  CloseHandle(process);
  return running;
}

}  // namespace qx
