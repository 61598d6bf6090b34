/*
 * Turns one journal line into a typed record, or into the reason it is none. ParseJournalLine asks
 * for a JSON object, then a readable time, then a result, so `why` names the first of these that
 * is lacking; the other keys it reads may be absent or of another type. ParseIsoTime checks the
 * time by fixed positions and leaves the calendar to DaysFromCivil.
 */
#include "records/JournalRecord.h"

#include <cctype>

#include "records/RecordId.h"

namespace qx {
namespace {

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, which puts the leap day last; January and February belong to the
  // year before.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era is 400 years, or 146097 days. For 1970-01-01 the year is 1969, era 4, `doy` 306 and
  // `doe` 135080, and 4 * 146097 + 135080 - 719468 is 0.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

bool Digits(std::string_view text, std::size_t at, std::size_t count, int& value) {
  // Checked before any character is read, so callers may ask past the end of a short text.
  if (at + count > text.size()) return false;
  value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

std::string StringOr(const nlohmann::json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::optional<std::int64_t> ParseIsoTime(std::string_view text) {
  int year, month, day, hour = 0, minute = 0, second = 0;
  if (!Digits(text, 0, 4, year) || text.size() < 10 || text[4] != '-' || !Digits(text, 5, 2, month) ||
      text[7] != '-' || !Digits(text, 8, 2, day) || month < 1 || month > 12 || day < 1 || day > 31)
    return std::nullopt;
  std::int64_t offset = 0;
  if (text.size() > 10) {
    // The length test has to precede the looks at positions 13 and 16. Second 60 is let through
    // and counts as the start of the next minute.
    if ((text[10] != 'T' && text[10] != ' ') || !Digits(text, 11, 2, hour) || text.size() < 19 || text[13] != ':' ||
        !Digits(text, 14, 2, minute) || text[16] != ':' || !Digits(text, 17, 2, second) || hour > 23 ||
        minute > 59 || second > 60)
      return std::nullopt;
    std::size_t at = 19;
    // A fraction needs at least one digit and is then dropped, not rounded.
    if (at < text.size() && text[at] == '.') {
      ++at;
      const std::size_t first = at;
      while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
      if (at == first) return std::nullopt;
    }
    const std::string_view zone = text.substr(at);
    int zh, zm;
    if (zone == "Z" || zone == "z") {
    } else if (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && Digits(zone, 1, 2, zh) && zone[3] == ':' &&
               Digits(zone, 4, 2, zm)) {
      // The offset is subtracted at the end: 12:00:00+02:00 gives 7200 and so 10:00 UTC. A time of
      // day without a zone is refused below.
      offset = (zone[0] == '+' ? 1 : -1) * (zh * 3600 + zm * 60);
    } else {
      return std::nullopt;
    }
  }
  return DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 + hour * 3600 +
         minute * 60 + second - offset;
}

std::optional<JournalRecord> ParseJournalLine(std::string_view line, std::string& why) {
  JournalRecord record;
  record.object = nlohmann::json::parse(line, nullptr, false);
  if (record.object.is_discarded() || !record.object.is_object()) {
    why = "not a JSON object";
    return std::nullopt;
  }
  const auto time = ParseIsoTime(StringOr(record.object, "time"));
  if (!time) {
    why = "no time";
    return std::nullopt;
  }
  record.time = *time;
  const std::string result = StringOr(record.object, "result");
  if (result != "pass" && result != "fail") {
    why = "no result";
    return std::nullopt;
  }
  record.passed = result == "pass";
  record.host = StringOr(record.object, "host");
  record.reason = StringOr(record.object, "reason");
  if (const auto it = record.object.find("seconds"); it != record.object.end() && it->is_number())
    record.seconds = it->get<double>();
  record.recordId = StringOr(record.object, "record_id");
  if (IsRecordId(record.recordId)) {
    // Only the typed id is lowered; the object keeps the line's own spelling.
    for (char& c : record.recordId) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  } else {
    record.recordId = RecordIdForLine(line);
    // The made id goes into the object too, so that both carry it.
    record.object["record_id"] = record.recordId;
  }
  return record;
}

}  // namespace qx
