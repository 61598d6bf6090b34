#include "records/ReportZone.h"

#include "records/JournalRecord.h"

namespace qx {
namespace {

// "2026-12-17T08:00" and "2026-12-17T08:00+08:00" with the seconds the stored form always has.
std::string WithSeconds(std::string_view text) {
  std::string full(text);
  if (full.size() >= 16 && (full.size() == 16 || full[16] != ':')) full.insert(16, ":00");
  return full;
}

bool HasZone(std::string_view text) {
  if (text.size() <= 19) return false;
  return text.back() == 'Z' || text.back() == 'z' || text[text.size() - 6] == '+' || text[text.size() - 6] == '-';
}

}  // namespace

std::optional<std::int64_t> ReportZone::ParseTime(std::string_view text) const {
  const std::string full = WithSeconds(text);
  if (HasZone(full)) return ParseIsoTime(full);
  // The civil fields read as if UTC, then placed in this zone.
  const auto civil = ParseIsoTime(full.size() == 10 ? full : full + "Z");
  if (!civil) return std::nullopt;
  return FromLocalFields(*civil);
}

}  // namespace qx
