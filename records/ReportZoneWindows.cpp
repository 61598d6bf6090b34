// Windows keeps time zones of its own names and rules, where the records
// database and the Linux stations speak the time zone database's names.
// Windows' own ICU (icu.dll, Windows 10 version 1903 and later) maps one to
// the other and knows every named zone's rules; without it (older systems,
// Wine) a report speaks UTC or the machine's zone by Windows' rules, named to
// the database as a POSIX rule such as "<+0100>-1:00<+0200>-2:00,M3.5.0/2:00,M10.5.0/3:00".
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "platform/WideText.h"
#include "records/JournalRecord.h"
#include "records/ReportZone.h"

namespace qx {
namespace {

// The few functions of ICU's C interface that are needed, as icu.dll exports them.
using UChar = char16_t;
using UErrorCode = int;  // a failure is above zero
using UCalendar = void;
constexpr int kGregorian = 1, kZoneOffset = 15, kDstOffset = 16;

struct Icu {
  UCalendar* (*open)(const UChar*, std::int32_t, const char*, int, UErrorCode*) = nullptr;
  void (*close)(UCalendar*) = nullptr;
  void (*setMillis)(UCalendar*, double, UErrorCode*) = nullptr;
  std::int32_t (*get)(const UCalendar*, int, UErrorCode*) = nullptr;
  std::int32_t (*canonicalId)(const UChar*, std::int32_t, UChar*, std::int32_t, std::int8_t*, UErrorCode*) = nullptr;
  std::int32_t (*idForWindowsId)(const UChar*, std::int32_t, const char*, UChar*, std::int32_t, UErrorCode*) = nullptr;
  bool Loaded() const { return open && close && setMillis && get && canonicalId && idForWindowsId; }
};

template <typename F>
void Resolve(HMODULE library, const char* name, F& function) {
  function = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

const Icu* SystemIcu() {
  static const Icu icu = [] {
    Icu found;
    const HMODULE library = LoadLibraryExW(L"icu.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!library) return found;
    Resolve(library, "ucal_open", found.open);
    Resolve(library, "ucal_close", found.close);
    Resolve(library, "ucal_setMillis", found.setMillis);
    Resolve(library, "ucal_get", found.get);
    Resolve(library, "ucal_getCanonicalTimeZoneID", found.canonicalId);
    Resolve(library, "ucal_getTimeZoneIDForWindowsID", found.idForWindowsId);
    return found;
  }();
  return icu.Loaded() ? &icu : nullptr;
}

std::u16string Utf16(const std::string& text) {
  const std::wstring wide = Widen(text);
  return std::u16string(wide.begin(), wide.end());
}

std::string Utf8(const UChar* text, std::int32_t length) {
  return Narrow(std::wstring(text, text + length));
}

// A POSIX rule's "Mm.w.d/hh:mm" for a Windows transition (wDay is the week, 5 the last).
std::string PosixDate(const SYSTEMTIME& at) {
  char text[32];
  std::snprintf(text, sizeof text, ",M%u.%u.%u/%u:%02u", at.wMonth, at.wDay, at.wDayOfWeek, at.wHour, at.wMinute);
  return text;
}

// "<+01>-01": an abbreviation of the offset, then hours (and minutes) west of UTC.
std::string PosixOffset(long biasMinutes) {
  const long east = -biasMinutes;
  char text[48];
  std::snprintf(text, sizeof text, "<%c%02ld%02ld>%c%ld:%02ld", east < 0 ? '-' : '+', std::labs(east) / 60,
                std::labs(east) % 60, east > 0 ? '-' : '+', std::labs(east) / 60, std::labs(east) % 60);
  return text;
}

// This year's rules of the machine's zone, as PostgreSQL reads a POSIX zone.
std::string PosixRule(const DYNAMIC_TIME_ZONE_INFORMATION& zone) {
  SYSTEMTIME now;
  GetSystemTime(&now);
  TIME_ZONE_INFORMATION year{};
  if (!GetTimeZoneInformationForYear(now.wYear, const_cast<DYNAMIC_TIME_ZONE_INFORMATION*>(&zone), &year)) {
    year.Bias = zone.Bias;
    year.StandardBias = zone.StandardBias;
  }
  const long standard = year.Bias + year.StandardBias;
  if (standard == 0 && year.DaylightDate.wMonth == 0) return "UTC";
  std::string rule = PosixOffset(standard);
  if (year.DaylightDate.wMonth != 0 && year.StandardDate.wMonth != 0)
    rule += PosixOffset(year.Bias + year.DaylightBias) + PosixDate(year.DaylightDate) + PosixDate(year.StandardDate);
  return rule;
}

struct MachineZone {
  DYNAMIC_TIME_ZONE_INFORMATION info{};
  std::string name;  // as the records database takes it
};

const MachineZone& Machine() {
  static const MachineZone zone = [] {
    MachineZone machine;
    GetDynamicTimeZoneInformation(&machine.info);
    if (const Icu* icu = SystemIcu()) {
      const wchar_t* windowsName = machine.info.TimeZoneKeyName;
      const std::u16string key(windowsName, windowsName + wcslen(windowsName));
      UChar id[128];
      UErrorCode status = 0;
      const std::int32_t length =
          icu->idForWindowsId(key.data(), static_cast<std::int32_t>(key.size()), "001", id, 128, &status);
      if (status <= 0 && length > 0 && length < 128) machine.name = Utf8(id, length);
    }
    if (machine.name.empty()) machine.name = PosixRule(machine.info);
    return machine;
  }();
  return zone;
}

constexpr std::int64_t kFileTimeEpoch = 11644473600;  // 1601-01-01 to 1970-01-01, in seconds

// Seconds east of UTC in the machine's zone at `utc`, by Windows' rules for
// that year (taken apart from the conversion, which Wine lacks in one call).
std::int64_t MachineOffset(std::int64_t utc) {
  const std::uint64_t ticks = static_cast<std::uint64_t>(utc + kFileTimeEpoch) * 10000000ULL;
  const FILETIME at{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  SYSTEMTIME universal, local;
  FILETIME localTime;
  // A year's rules are read from the registry: kept for the next time of the same year.
  thread_local WORD rulesYear = 0;
  thread_local TIME_ZONE_INFORMATION rules{};
  if (!FileTimeToSystemTime(&at, &universal)) return -static_cast<std::int64_t>(Machine().info.Bias) * 60;
  if (universal.wYear != rulesYear) {
    rulesYear = GetTimeZoneInformationForYear(universal.wYear,
                                              const_cast<DYNAMIC_TIME_ZONE_INFORMATION*>(&Machine().info), &rules)
                    ? universal.wYear
                    : 0;
  }
  if (!rulesYear || !SystemTimeToTzSpecificLocalTime(&rules, &universal, &local) ||
      !SystemTimeToFileTime(&local, &localTime))
    return -static_cast<std::int64_t>(Machine().info.Bias) * 60;
  const std::uint64_t localTicks = (static_cast<std::uint64_t>(localTime.dwHighDateTime) << 32) | localTime.dwLowDateTime;
  return static_cast<std::int64_t>(localTicks / 10000000ULL) - kFileTimeEpoch - utc;
}

std::int64_t IcuOffset(const Icu& icu, const std::string& name, std::int64_t utc) {
  // One calendar of the zone last asked for, kept open: a report asks for many times of one zone.
  struct Calendar {
    std::string zone;
    UCalendar* open = nullptr;
    ~Calendar() {
      if (open) SystemIcu()->close(open);
    }
  };
  thread_local Calendar calendar;
  UErrorCode status = 0;
  if (calendar.zone != name || !calendar.open) {
    if (calendar.open) icu.close(calendar.open);
    const std::u16string id = Utf16(name);
    calendar.open = icu.open(id.data(), static_cast<std::int32_t>(id.size()), "", kGregorian, &status);
    calendar.zone = name;
    if (status > 0 && calendar.open) {
      icu.close(calendar.open);
      calendar.open = nullptr;
    }
    if (!calendar.open) return 0;
  }
  icu.setMillis(calendar.open, static_cast<double>(utc) * 1000.0, &status);
  const std::int64_t offset = icu.get(calendar.open, kZoneOffset, &status) + icu.get(calendar.open, kDstOffset, &status);
  return status > 0 ? 0 : offset / 1000;
}

std::int64_t OffsetAt(const std::string& zone, std::int64_t utc) {
  if (zone == "UTC") return 0;
  if (zone == Machine().name) return MachineOffset(utc);
  const Icu* icu = SystemIcu();
  return icu ? IcuOffset(*icu, zone, utc) : 0;
}

bool IcuKnows(const std::string& name) {
  const Icu* icu = SystemIcu();
  if (!icu) return false;
  const std::u16string id = Utf16(name);
  UChar canonical[128];
  std::int8_t system = 0;
  UErrorCode status = 0;
  icu->canonicalId(id.data(), static_cast<std::int32_t>(id.size()), canonical, 128, &system, &status);
  return status <= 0 && system != 0;
}

// The civil fields of a time already moved into the zone.
std::string CivilText(std::int64_t local, bool withSeconds) {
  using namespace std::chrono;
  const sys_seconds time{seconds(local)};
  const auto day = floor<days>(time);
  const year_month_day date{day};
  const hh_mm_ss clock{time - day};
  char text[40];
  if (withSeconds)
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()));
  else
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:00", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(clock.hours().count()));
  return text;
}

}  // namespace

ReportZone ReportZone::Local() { return ReportZone(Machine().name); }

std::optional<ReportZone> ReportZone::Named(const std::string& name, std::string& error) {
  if (name == "UTC" || name == Machine().name || IcuKnows(name)) return ReportZone(name);
  error = SystemIcu() ? "unknown time zone \"" + name + "\" (a name such as Europe/Berlin or UTC)"
                      : "unknown time zone \"" + name + "\": this Windows names no zone but UTC (zone names need "
                        "Windows 10 version 1903 or later); without --tz the report speaks the machine's zone";
  return std::nullopt;
}

void ReportZone::Use() const {}

std::string ReportZone::HourLabel(std::int64_t utc) const { return CivilText(utc + OffsetAt(m_name, utc), false); }

std::string ReportZone::IsoTime(std::int64_t utc) const {
  const std::int64_t offset = OffsetAt(m_name, utc);
  char zone[16];
  std::snprintf(zone, sizeof zone, "%c%02lld:%02lld", offset < 0 ? '-' : '+', std::llabs(offset) / 3600,
                std::llabs(offset) % 3600 / 60);
  return CivilText(utc + offset, true) + zone;
}

std::int64_t ReportZone::FromLocalFields(std::int64_t civil) const {
  // The civil fields read as if UTC, then moved by the offset in force there.
  const std::int64_t guess = civil - OffsetAt(m_name, civil);
  return civil - OffsetAt(m_name, guess);
}

}  // namespace qx
