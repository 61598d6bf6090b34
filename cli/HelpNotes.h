#pragma once
// The notes --help prints after the options; the manual page gives each a
// section of its own.
#include <array>
#include <string>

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
inline constexpr std::array<const char*, 3> kBoardExamples{
    "pid=2404,bcd=021f,version=0102030405",
    "pid=2404,bcd=021f,version=0102030405,serial=S,fail-after=N,stall=NAME,corrupt=ADDR",
    "pid=2404,bcd=011f,serial=LATE,port=3,arrive=2000,leave=9000",
};

// The events --json prints during burn --all, osd --all and station.
inline constexpr std::array<const char*, 10> kEventNames{
    "station", "warning", "arrived", "started", "progress", "log", "finished", "left", "note", "summary",
};

inline constexpr const char* kStationExample =
    "qxprog station firmware.hex --records line1.jsonl --port Port_#0003.Hub_#0001 --port \"hub 1 port 4\"";

// The keys of a record, in the records file's order.
std::string RecordKeysText();

}  // namespace qx::cli
