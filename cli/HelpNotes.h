#pragma once
// The notes --help prints after the options; the manual page gives each a
// section of its own.
#include <array>

#include "cli/Command.h"

namespace qx::cli {

struct ExitStatusNote {
  int status;
  const char* meaning;
};

inline constexpr std::array<ExitStatusNote, 3> kExitStatusNotes{{
    {kExitOk, "success"},
    {kExitFailed, "the work failed or was refused"},
    {kExitUsage, "usage error"},
}};

// Descriptions of emulated boards (comma-separated fields) shown as examples.
inline constexpr std::array<const char*, 2> kBoardExamples{
    "pid=2404,bcd=021f,version=0102030405",
    "pid=2404,bcd=021f,version=0102030405,serial=S,fail-after=N,stall=NAME,corrupt=ADDR",
};

}  // namespace qx::cli
