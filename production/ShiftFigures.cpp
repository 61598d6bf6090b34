/*
 * Turns a shift's board records into totals, yield, hourly rate, ranked failure reasons and a
 * series of equal time intervals. The elapsed time sets the interval length, and each record's
 * parsed time then picks the interval it counts in. Nothing is kept between calls.
 */
#include "production/ShiftFigures.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>

namespace qx {
namespace {

using std::chrono::seconds;

// Short enough that a chart over the elapsed time has a dozen bars at most.
seconds IntervalFor(seconds elapsed) {
  constexpr std::array<int, 9> kLengths = {10, 30, 60, 300, 600, 900, 1800, 3600, 7200};
  for (const int length : kLengths)
    if (elapsed.count() <= 12LL * length) return seconds(length);
  // Past 24 hours the length is a twelfth, rounded up: 100000 s gives 8334 s.
  return seconds((elapsed.count() + 11) / 12);
}

}  // namespace

std::optional<std::chrono::system_clock::time_point> RecordTimePoint(const std::string& isoUtc) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  char zone = 0;
  // The seventh field must be the Z right after the seconds, so fractions and other zones are
  // refused.
  if (std::sscanf(isoUtc.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &zone) != 7 || zone != 'Z')
    return std::nullopt;
  const std::chrono::year_month_day date{std::chrono::year(y), std::chrono::month(static_cast<unsigned>(mo)),
                                         std::chrono::day(static_cast<unsigned>(d))};
  // Second 60, a leap second, is accepted and lands on the next minute.
  if (!date.ok() || h > 23 || mi > 59 || s > 60) return std::nullopt;
  return std::chrono::sys_days(date) + std::chrono::hours(h) + std::chrono::minutes(mi) + seconds(s);
}

ShiftFigures FiguresOfRecords(const std::vector<BoardRecord>& records, std::chrono::system_clock::time_point start,
                              std::chrono::system_clock::time_point now) {
  ShiftFigures figures;
  // Record times have whole seconds: the shift counts from its start's second.
  const auto from = std::chrono::floor<seconds>(start);
  // At least one second, even when `now` is before the start, so the divisions below never meet
  // zero.
  const seconds elapsed = std::max(seconds(1), std::chrono::ceil<seconds>(now - from));
  figures.intervalLength = IntervalFor(elapsed);
  // Rounded up: 3601 s takes 600 s intervals, and 7 of them.
  figures.intervals.resize(static_cast<std::size_t>((elapsed.count() + figures.intervalLength.count() - 1) /
                                                    figures.intervalLength.count()));
  std::map<std::string, int> reasons;
  for (const BoardRecord& record : records) {
    ++figures.boards;
    ++(record.passed ? figures.passed : figures.failed);
    if (!record.passed) ++reasons[record.reason];
    // A record whose time cannot be read counts as made now, so the intervals still add up to the
    // totals.
    const auto time = RecordTimePoint(record.time).value_or(now);
    const auto index = static_cast<std::size_t>(
        std::max<long long>(0, std::chrono::duration_cast<seconds>(time - from).count()) / figures.intervalLength.count());
    // Times before the start went to the first interval; one at or past the last interval's end
    // lengthens the list.
    if (index >= figures.intervals.size()) figures.intervals.resize(index + 1);
    ++(record.passed ? figures.intervals[index].passed : figures.intervals[index].failed);
  }
  if (figures.boards > 0) figures.yieldPercent = 100.0 * figures.passed / figures.boards;
  figures.boardsPerHour = figures.boards * 3600.0 / static_cast<double>(elapsed.count());
  figures.failureReasons.assign(reasons.begin(), reasons.end());
  // The map gave the reasons in alphabetical order, which the stable sort keeps among equal
  // counts.
  std::stable_sort(figures.failureReasons.begin(), figures.failureReasons.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  return figures;
}

}  // namespace qx
