#pragma once
// A shift at a glance, from its records alone: boards, yield, boards per hour,
// passes and failures over time since the start, and the failure reasons with
// their counts. The production page draws these; a report over the same
// records gives the same figures.
#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "production/BoardRecord.h"

namespace qx {

struct ShiftFigures {
  struct Interval {
    int passed = 0;
    int failed = 0;
  };
  int boards = 0;
  int passed = 0;
  int failed = 0;
  double yieldPercent = 0;  // passed of all boards; 0 without boards
  double boardsPerHour = 0;
  std::vector<std::pair<std::string, int>> failureReasons;  // most frequent first, then by text
  std::chrono::seconds intervalLength{60};
  std::vector<Interval> intervals;  // from the start, each `intervalLength` long
};

// The record's time ("2026-12-17T04:29:25Z"); none when it has another shape.
std::optional<std::chrono::system_clock::time_point> RecordTimePoint(const std::string& isoUtc);

// The figures of the records of a shift that began at `start` and is looked at `now`.
ShiftFigures FiguresOfRecords(const std::vector<BoardRecord>& records, std::chrono::system_clock::time_point start,
                              std::chrono::system_clock::time_point now);

}  // namespace qx
