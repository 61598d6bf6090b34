// The system clock's timer as the protocol's waits see it.
#include <windows.h>

#include <gtest/gtest.h>

#include "programming/Waits.h"

namespace qx {
namespace {

bool UnderWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// Wine accepts a high-resolution timer and still wakes it on its server's
// millisecond timeouts: sleeping the byte stream's 100 us delays there made a
// burn several times its waits.
TEST(SystemClock, WinesTimerIsTakenForCoarse) {
  if (!UnderWine()) GTEST_SKIP() << "not under Wine";
  const CWaits waits;
  EXPECT_TRUE(waits.CoarseTimer());
  EXPECT_GE(SystemClock().TimerResolution(), std::chrono::milliseconds(1));
}

}  // namespace
}  // namespace qx
