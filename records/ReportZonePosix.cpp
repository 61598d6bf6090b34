/*
 * Converts times through the C library, whose local zone is one setting for the whole process, TZ.
 * Each conversion therefore calls Use first, which points TZ at this object's zone, and only then
 * localtime_r or mktime. Local takes the machine's name as it finds it, while Named accepts only a
 * regular file of the zone database.
 */
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "records/JournalRecord.h"
#include "records/ReportZone.h"

namespace qx {
namespace {

constexpr const char* kZoneInfo = "/usr/share/zoneinfo/";

std::string MachineZoneName() {
  if (const char* tz = std::getenv("TZ"); tz && *tz) return tz[0] == ':' ? tz + 1 : tz;
  std::error_code error;
  const std::string target = std::filesystem::read_symlink("/etc/localtime", error).string();
  // "zoneinfo/" has nine characters, so a link to "/usr/share/zoneinfo/Europe/Berlin" gives
  // "Europe/Berlin".
  if (const auto at = target.find("zoneinfo/"); !error && at != std::string::npos) return target.substr(at + 9);
  std::string name;
  std::ifstream("/etc/timezone") >> name;
  return name.empty() ? "UTC" : name;
}

}  // namespace

ReportZone ReportZone::Local() { return ReportZone(MachineZoneName()); }

std::optional<ReportZone> ReportZone::Named(const std::string& name, std::string& error) {
  // A name is a path below the zone database: nothing that climbs out of it.
  const bool plain = !name.empty() && name[0] != '/' && name.find("..") == std::string::npos;
  if (!plain || !std::filesystem::is_regular_file(kZoneInfo + name)) {
    error = "unknown time zone \"" + name + "\" (a name such as Europe/Berlin or UTC)";
    return std::nullopt;
  }
  return ReportZone(name);
}

// Remembers the zone set last, so that a run of times in one zone sets it once. The tzset is
// needed because localtime_r need not look at TZ again by itself.
void ReportZone::Use() const {
  static std::string inUse;
  if (inUse == m_name) return;
  ::setenv("TZ", m_name.c_str(), 1);
  ::tzset();
  inUse = m_name;
}

std::string ReportZone::LocalText(std::int64_t utc, const char* format) const {
  Use();
  const std::time_t t = static_cast<std::time_t>(utc);
  std::tm local{};
  localtime_r(&t, &local);
  char text[40];
  std::strftime(text, sizeof text, format, &local);
  return text;
}

std::string ReportZone::HourLabel(std::int64_t utc) const { return LocalText(utc, "%Y-%m-%d %H:00"); }

std::string ReportZone::IsoTime(std::int64_t utc) const {
  const std::string text = LocalText(utc, "%Y-%m-%dT%H:%M:%S%z");
  // "+0530" as "+05:30"; built by appending (an insert trips GCC 12's false -Wrestrict).
  return text.substr(0, text.size() - 2) + ":" + text.substr(text.size() - 2);
}

std::int64_t ReportZone::FromLocalFields(std::int64_t civil) const {
  const std::time_t c = static_cast<std::time_t>(civil);
  std::tm local{};
  gmtime_r(&c, &local);
  // Lets mktime decide whether summer time holds; the zero from gmtime_r would claim standard
  // time.
  local.tm_isdst = -1;
  Use();
  return static_cast<std::int64_t>(std::mktime(&local));
}

}  // namespace qx
