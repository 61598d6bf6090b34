// Windows keeps its own zone names: a report there speaks the machine's zone only.
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "records/JournalRecord.h"
#include "records/ReportZone.h"

namespace qx {
namespace {

std::tm LocalFields(std::int64_t utc) {
  const std::time_t t = static_cast<std::time_t>(utc);
  std::tm local{};
  localtime_s(&local, &t);
  return local;
}

}  // namespace

ReportZone ReportZone::Local() { return ReportZone("localtime"); }

std::optional<ReportZone> ReportZone::Named(const std::string& name, std::string& error) {
  if (name == "UTC") {
    ReportZone zone("UTC");
    return zone;
  }
  error = "this build names no time zone but UTC; without --tz the report speaks the machine's";
  return std::nullopt;
}

void ReportZone::Use() const {}

std::string ReportZone::HourLabel(std::int64_t utc) const {
  std::tm fields{};
  const std::time_t t = static_cast<std::time_t>(utc);
  if (m_name == "UTC")
    gmtime_s(&fields, &t);
  else
    fields = LocalFields(utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:00", &fields);
  return text;
}

std::string ReportZone::IsoTime(std::int64_t utc) const {
  std::tm fields{};
  const std::time_t t = static_cast<std::time_t>(utc);
  if (m_name == "UTC") {
    gmtime_s(&fields, &t);
  } else {
    fields = LocalFields(utc);
  }
  const long offset = m_name == "UTC" ? 0 : static_cast<long>(_mkgmtime(&fields) - t);
  char text[48];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &fields);
  char zone[16];
  std::snprintf(zone, sizeof zone, "%c%02ld:%02ld", offset < 0 ? '-' : '+', std::labs(offset) / 3600,
                std::labs(offset) % 3600 / 60);
  return std::string(text) + zone;
}

std::int64_t ReportZone::FromLocalFields(std::int64_t civil) const {
  if (m_name == "UTC") return civil;
  const std::time_t c = static_cast<std::time_t>(civil);
  std::tm local{};
  gmtime_s(&local, &c);
  local.tm_isdst = -1;
  return static_cast<std::int64_t>(std::mktime(&local));
}

}  // namespace qx
