/*
 * Counts journal records into figures and renders a finished report as terminal text, JSON or CSV.
 * Records go one at a time through Add, which filters them, drops repeats and keeps a compact
 * attempt whose names are indexes into one shared list. The counting waits for Finish, after the
 * last Add, since a later record may turn out to be a board's first attempt or its only pass.
 * Finish adds each attempt to the total and to its groups, and the renderers read the resulting
 * report without changing it.
 */
#include "records/RecordsReport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "common/TerminalText.h"

namespace qx {
namespace {

// A key that is missing, null or of another type reads as empty, so a record with a numeric serial
// counts as one without a serial.
std::string StringOr(const nlohmann::json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// One group's figures and the hours it had burns in.
struct Tally {
  ReportFigures figures;
  std::set<int> hours;
};

// Counts and microseconds add up and the slowest time is a maximum. The hour goes into a set,
// because 40 burns within one hour still make one hour.
void Count(Tally& tally, const ReportFigures& one, int hour) {
  auto& f = tally.figures;
  f.attempts += one.attempts;
  f.passed += one.passed;
  f.failed += one.failed;
  f.boards += one.boards;
  f.firstPassed += one.firstPassed;
  f.finallyPassed += one.finallyPassed;
  f.totalMicroseconds += one.totalMicroseconds;
  f.slowestSeconds = std::max(f.slowestSeconds, one.slowestSeconds);
  tally.hours.insert(hour);
}

// Comes after the last Count for this tally. Hours cannot be summed over groups: two stations
// burning in the same hour give 1 in the total, not 2.
ReportFigures Done(Tally& tally) {
  tally.figures.hours = static_cast<int>(tally.hours.size());
  return tally.figures;
}

// Three decimals, so the same records print the same whatever order they came in.
double Rounded(double value) { return std::round(value * 1000) / 1000; }

// The keys come out in the order written here, as ordered_json keeps insertion order. Without an
// hour that had burns, boards_per_hour is null rather than 0.
nlohmann::ordered_json FiguresJson(const ReportFigures& f) {
  const auto perHour = f.BoardsPerHour();
  return {{"attempts", f.attempts},
          {"passed", f.passed},
          {"failed", f.failed},
          {"yield_percent", Rounded(f.Yield())},
          {"boards", f.boards},
          {"first_pass", f.firstPassed},
          {"first_pass_yield_percent", Rounded(f.FirstPassYield())},
          {"final_passed", f.finallyPassed},
          {"final_yield_percent", Rounded(f.FinalYield())},
          {"retries", f.Retries()},
          {"hours", f.hours},
          {"boards_per_hour", perHour ? nlohmann::ordered_json(Rounded(*perHour)) : nlohmann::ordered_json()},
          {"mean_seconds", Rounded(f.MeanSeconds())},
          {"slowest_seconds", Rounded(f.slowestSeconds)}};
}

// One array entry per group, in the map's sorted order. The map keyed by station and slot writes
// two key fields of its own and leaves `name` unused.
template <typename Key>
nlohmann::ordered_json GroupJson(const std::map<Key, ReportFigures>& groups, const char* name) {
  auto list = nlohmann::ordered_json::array();
  for (const auto& [key, figures] : groups) {
    nlohmann::ordered_json entry;
    if constexpr (std::is_same_v<Key, std::string>) {
      entry[name] = key;
    } else {
      entry["station"] = key.first;
      entry["slot"] = key.second;
    }
    // Merged after the key fields, so that an entry opens with what it is about.
    entry.update(FiguresJson(figures));
    list.push_back(entry);
  }
  return list;
}

// These headings stand over the columns of FiguresRow, so a column added or widened there has to
// change here too.
const char* kTableHead =
    "                          burns  passed  failed   yield  boards  1st pass   final  retries  boards/h  mean s\n";

// The name is padded or cut to 24 bytes to keep the numbers in their columns. An empty name, from
// records lacking that key, prints as "(none)", and a missing hourly rate as "-".
std::string FiguresRow(const std::string& name, const ReportFigures& f) {
  const auto perHour = f.BoardsPerHour();
  char perHourText[32] = "-";
  if (perHour) std::snprintf(perHourText, sizeof perHourText, "%.1f", *perHour);
  char row[320];
  std::snprintf(row, sizeof row, "%-24.24s %7d %7d %7d %6.1f%% %7d %8.1f%% %6.1f%% %8d %9s %7.3f\n",
                name.empty() ? "(none)" : TerminalText(name).c_str(), f.attempts, f.passed, f.failed, f.Yield(), f.boards,
                f.FirstPassYield(), f.FinalYield(), f.Retries(), perHourText, f.MeanSeconds());
  return row;
}

std::string Table(const std::string& title, const std::map<std::string, ReportFigures>& groups) {
  std::string text = "\n" + title + "\n" + kTableHead;
  for (const auto& [name, figures] : groups) text += FiguresRow(name, figures);
  return text;
}

// A CSV field that a spreadsheet reads as text: a leading apostrophe before
// what it would take for a formula, and quoted when it holds a comma, quote or
// line end.
std::string CsvField(const std::string& text) {
  // Only the first character decides: "-5" becomes "'-5", while "a=b" stays as it is.
  const bool formula = !text.empty() && std::string_view("=+-@\t\r").find(text[0]) != std::string_view::npos;
  const std::string cell = formula ? "'" + text : text;
  if (cell.find_first_of(",\"\r\n") == std::string::npos) return cell;
  std::string quoted = "\"";
  // Inner quotes are doubled: a"b comes out as "a""b".
  for (char c : cell) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

std::string CsvNumber(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", value);
  return text;
}

// The order of these fields must match the header line in ReportCsv. Without an hour that had
// burns, boards_per_hour stays an empty field, so the columns after it keep their places.
std::string CsvRow(const std::string& section, const std::string& name, const std::string& slot,
                   const ReportFigures& f) {
  const auto perHour = f.BoardsPerHour();
  return CsvField(section) + "," + CsvField(name) + "," + CsvField(slot) + "," + std::to_string(f.attempts) + "," +
         std::to_string(f.passed) + "," + std::to_string(f.failed) + "," + CsvNumber(f.Yield()) + "," +
         std::to_string(f.boards) + "," + std::to_string(f.firstPassed) + "," + CsvNumber(f.FirstPassYield()) +
         "," + std::to_string(f.finallyPassed) + "," + CsvNumber(f.FinalYield()) + "," +
         std::to_string(f.Retries()) + "," + std::to_string(f.hours) + "," +
         (perHour ? CsvNumber(*perHour) : std::string()) + "," + CsvNumber(f.MeanSeconds()) + "," +
         CsvNumber(f.slowestSeconds) + "\r\n";
}

}  // namespace

// Counts attempts, retries included: 7 burns in 2 distinct hours give 3.5. The cast keeps the
// fraction that whole-number division would drop.
std::optional<double> ReportFigures::BoardsPerHour() const {
  if (hours == 0) return std::nullopt;
  return static_cast<double>(attempts) / hours;
}

// Absent keys become empty strings, which then form a group of their own. `board` holds the bare
// serial at first and gets its prefix last.
RecordKeys KeysOf(const JournalRecord& r) {
  RecordKeys keys{r.host,
                  StringOr(r.object, "job_name"),
                  StringOr(r.object, "location"),
                  StringOr(r.object, "pid"),
                  {},
                  StringOr(r.object, "serial")};
  // A passed record keeps an empty kind, which Finish does not read.
  if (!r.passed) {
    keys.kind = StringOr(r.object, "failure");
    if (keys.kind.empty()) keys.kind = "unknown";
  }
  // The prefixes keep serials and record ids apart: serial "17" becomes "s:17" and cannot merge
  // with a record without a serial whose id is "17", as that one becomes "r:17".
  keys.board = keys.board.empty() ? "r:" + r.recordId : "s:" + keys.board;
  return keys;
}

ReportBuilder::ReportBuilder(RecordQuery filter, ReportZone zone)
    : m_filter(std::move(filter)), m_zone(std::move(zone)) {}

// Gives each distinct text an index counted from 0 and returns the same index on repeats, so
// attempts hold integers instead of strings. All groupings share the list: a station and a job
// both called "A" have one index, and the separate maps in Finish keep them apart. A new index is
// the list's size before the push, so the two steps belong together.
int ReportBuilder::Name(const std::string& name) {
  const auto [it, added] = m_nameIds.emplace(name, static_cast<int>(m_names.size()));
  if (added) m_names.push_back(name);
  return it->second;
}

// Asks the zone for a label once per quarter hour and remembers the answer for later records of
// that quarter.
int ReportBuilder::HourOf(std::int64_t time) {
  // Integer division truncates toward zero, so negative times are shifted first to round down: -1
  // gives -900 / 900 = -1, the quarter starting at -900. A time of 1000 gives 1, the quarter
  // starting at 900.
  const std::int64_t quarter = time >= 0 ? time / 900 : (time - 899) / 900;
  const auto it = m_quarterHours.find(quarter);
  if (it != m_quarterHours.end()) return it->second;
  // Quarters with equal labels get the same id from Name, which is how they merge into one hour.
  const int id = Name(m_zone.HourLabel(quarter * 900));
  m_quarterHours.emplace(quarter, id);
  return id;
}

// The id is remembered last, after the filter: a record outside the filter must not mark its id as
// seen, or a matching record with the same id would be dropped.
void ReportBuilder::Add(const JournalRecord& r) {
  if ((m_filter.since && r.time < *m_filter.since) || (m_filter.until && r.time >= *m_filter.until) ||
      (m_filter.host && r.host != *m_filter.host) || !m_seen.insert(r.recordId).second)
    return;
  const RecordKeys keys = KeysOf(r);
  // The values follow the order of Attempt's fields; the seven indexes are all int, so a swapped
  // pair would still compile. Seconds are kept twice: as whole microseconds for the sum (1.5
  // becomes 1500000) and as read for the slowest time.
  m_attempts.push_back({r.time, r.recordId, Name(keys.board), HourOf(r.time), Name(keys.station), Name(keys.job),
                        Name(keys.slot), Name(keys.product), Name(keys.kind), r.passed,
                        static_cast<std::int64_t>(std::nearbyint(r.seconds * 1e6)), r.seconds});
}

// Goes over the attempts twice: first to find each board's first attempt and the boards that
// passed, then to count, since counting an attempt needs both answers.
RecordsReport ReportBuilder::Finish() {
  RecordsReport report;
  report.zone = m_zone.Name();
  report.since = m_filter.since;
  report.until = m_filter.until;
  report.unparsed = m_unparsed;
  // Each board's first attempt (earliest, then by record_id) and whether any attempt passed.
  std::unordered_map<int, std::size_t> firstOf;
  std::unordered_set<int> passedBoards;
  for (std::size_t i = 0; i < m_attempts.size(); ++i) {
    const Attempt& a = m_attempts[i];
    const auto [it, added] = firstOf.emplace(a.board, i);
    const Attempt& kept = m_attempts[it->second];
    // Records may be added in any order, so an earlier attempt replaces the one kept. Equal times
    // are settled by record id, which makes the choice independent of that order.
    if (!added && std::tie(a.time, a.recordId) < std::tie(kept.time, kept.recordId)) it->second = i;
    if (a.passed) passedBoards.insert(a.board);
  }
  Tally all;
  std::map<int, Tally> hours, stations, jobs, slots, products;
  std::map<std::pair<int, int>, Tally> stationSlots;
  std::map<int, int> kinds;
  for (std::size_t i = 0; i < m_attempts.size(); ++i) {
    const Attempt& a = m_attempts[i];
    const bool first = firstOf.at(a.board) == i;
    ReportFigures one;
    one.attempts = 1;
    one.passed = a.passed;
    one.failed = !a.passed;
    // A board's figures go where its first attempt is. If it fails at 09:00 and passes at 10:00,
    // hour 09 gets 1 board, 0 first passes and 1 final pass, and hour 10 gets an attempt without a
    // board, hence 1 retry. In total that is 2 attempts, 1 board and 1 retry.
    one.boards = first;
    one.firstPassed = first && a.passed;
    one.finallyPassed = first && passedBoards.count(a.board);
    one.totalMicroseconds = a.microseconds;
    one.slowestSeconds = a.seconds;
    // A std::map does not move its elements on insertion, so pointers taken earlier in this list
    // stay valid while later brackets create new groups.
    for (Tally* tally : {&all, &hours[a.hour], &stations[a.station], &jobs[a.job], &slots[a.slot],
                         &products[a.product], &stationSlots[{a.station, a.slot}]})
      Count(*tally, one, a.hour);
    if (!a.passed) ++kinds[a.kind];
    report.first = report.first ? std::min(*report.first, a.time) : a.time;
    report.last = report.last ? std::max(*report.last, a.time) : a.time;
  }
  report.all = Done(all);
  // The groups were keyed by index, in order of first appearance; keying them by name sorts them
  // for output.
  for (auto [groups, into] : {std::pair{&hours, &report.hours}, std::pair{&stations, &report.stations},
                              std::pair{&jobs, &report.jobs}, std::pair{&slots, &report.slots},
                              std::pair{&products, &report.products}})
    for (auto& [name, tally] : *groups) (*into)[m_names[name]] = Done(tally);
  for (auto& [key, tally] : stationSlots) report.stationSlots[{m_names[key.first], m_names[key.second]}] = Done(tally);
  for (const auto& [kind, count] : kinds) report.failures.emplace_back(m_names[kind], count);
  // Equal counts go by name, because the order before the sort depends on which record arrived
  // first.
  std::sort(report.failures.begin(), report.failures.end(),
            [](const auto& a, const auto& b) { return a.second != b.second ? a.second > b.second : a.first < b.first; });
  return report;
}

std::vector<std::string> ReportHeading(const RecordsReport& report) {
  // The report carries just the zone's name, so the zone is looked up again, with the local zone
  // as the fallback.
  const ReportZone zone = [&] {
    std::string error;
    auto named = ReportZone::Named(report.zone, error);
    return named ? *named : ReportZone::Local();
  }();
  std::vector<std::string> lines{"period: " +
                                 (report.since ? zone.IsoTime(*report.since) : std::string("the beginning")) + " to " +
                                 (report.until ? zone.IsoTime(*report.until) : std::string("now")) + ", hours in " +
                                 report.zone};
  // Finish sets `first` and `last` together, so testing one covers both.
  lines.push_back(report.first ? "records: " + zone.IsoTime(*report.first) + " to " + zone.IsoTime(*report.last)
                               : "records: none");
  for (const auto& source : report.sources) lines.push_back("source: " + source);
  return lines;
}

std::string ReportText(const RecordsReport& report) {
  std::string text;
  for (const auto& line : ReportHeading(report)) text += TerminalText(line) + "\n";
  text += "\n" + std::string(kTableHead) + FiguresRow("all", report.all);
  text += Table("stations", report.stations);
  text += Table("jobs", report.jobs);
  text += Table("products", report.products);
  text += Table("slots", report.slots);
  text += Table("hours", report.hours);
  if (!report.failures.empty()) {
    text += "\nfailures by kind\n";
    for (const auto& [kind, count] : report.failures) {
      char line[160];
      // In a report from Finish the divisor is not zero here: a kind is listed only when a failed
      // attempt was counted. 3 of 12 failures print as 25.0%.
      std::snprintf(line, sizeof line, "%7d  %5.1f%%  %s\n", count, 100.0 * count / report.all.failed,
                    TerminalText(kind).c_str());
      text += line;
    }
  }
  if (!report.unparsed.empty()) {
    text += "\n" + std::to_string(report.unparsed.size()) + " journal lines are not records\n";
    for (const auto& where : report.unparsed) text += "  " + TerminalText(where) + "\n";
  }
  return text;
}

nlohmann::ordered_json ReportJson(const RecordsReport& report) {
  std::string error;
  const auto named = ReportZone::Named(report.zone, error);
  const ReportZone zone = named ? *named : ReportZone::Local();
  // A time that is not set becomes null, so the key is still there for the reader.
  const auto time = [&](const std::optional<std::int64_t>& t) {
    return t ? nlohmann::ordered_json(zone.IsoTime(*t)) : nlohmann::ordered_json();
  };
  nlohmann::ordered_json failures = nlohmann::ordered_json::array();
  for (const auto& [kind, count] : report.failures) failures.push_back({{"kind", kind}, {"count", count}});
  return {{"period",
           {{"since", time(report.since)},
            {"until", time(report.until)},
            {"first_record", time(report.first)},
            {"last_record", time(report.last)},
            {"time_zone", report.zone}}},
          {"sources", report.sources},
          {"all", FiguresJson(report.all)},
          {"stations", GroupJson(report.stations, "station")},
          {"jobs", GroupJson(report.jobs, "job")},
          {"products", GroupJson(report.products, "product")},
          {"slots", GroupJson(report.slots, "slot")},
          {"station_slots", GroupJson(report.stationSlots, "")},
          {"hours", GroupJson(report.hours, "hour")},
          {"failures", failures},
          {"unparsed_lines", report.unparsed}};
}

// One flat table in which `section` names the grouping a row belongs to. The sections count the
// same burns again, so sums make sense only within one section.
std::string ReportCsv(const RecordsReport& report) {
  std::string csv =
      "section,name,slot,attempts,passed,failed,yield_percent,boards,first_pass,first_pass_yield_percent,"
      "final_passed,final_yield_percent,retries,hours,boards_per_hour,mean_seconds,slowest_seconds\r\n";
  csv += CsvRow("all", "", "", report.all);
  for (const auto& [section, groups] :
       {std::pair{"station", &report.stations}, std::pair{"job", &report.jobs}, std::pair{"product", &report.products},
        std::pair{"slot", &report.slots}, std::pair{"hour", &report.hours}})
    for (const auto& [name, figures] : *groups) csv += CsvRow(section, name, "", figures);
  // Only these rows fill the `slot` column; the rows of section "slot" carry the slot under
  // `name`.
  for (const auto& [key, figures] : report.stationSlots) csv += CsvRow("station_slot", key.first, key.second, figures);
  for (const auto& [kind, count] : report.failures) {
    // A failure kind fills the `failed` column alone.
    csv += "failure," + CsvField(kind) + ",,,," + std::to_string(count) + ",,,,,,,,,,,\r\n";
  }
  return csv;
}

}  // namespace qx
