#pragma once
// The time zone a report speaks: the hours it groups by, the times it prints
// and the times it is given without an offset. The same name is handed to the
// records database, so that both count the same local hours.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qx {

class ReportZone {
 public:
  // The machine's own zone (TZ, else /etc/localtime), "UTC" when it has no name.
  static ReportZone Local();
  // A zone of the system's time zone database ("Europe/Berlin", "UTC"); nullopt with `error` when unknown.
  static std::optional<ReportZone> Named(const std::string& name, std::string& error);

  // The zone's name as PostgreSQL takes it.
  const std::string& Name() const { return m_name; }
  // "2026-12-17 09:00": the local hour a time falls in.
  std::string HourLabel(std::int64_t utc) const;
  // "2026-12-17T09:30:00+01:00"
  std::string IsoTime(std::int64_t utc) const;
  // "2026-12-17", "2026-12-17T08:00" or "2026-12-17 08:00:00" in this zone, or
  // either time with "Z" or an offset ("+08:00"); seconds since 1970, UTC.
  std::optional<std::int64_t> ParseTime(std::string_view text) const;

 private:
  explicit ReportZone(std::string name) : m_name(std::move(name)) {}
  void Use() const;  // makes the C library's local time this zone's
  std::string LocalText(std::int64_t utc, const char* format) const;  // strftime in this zone
  // The moment whose civil fields in this zone are those of `civil` read as UTC.
  std::int64_t FromLocalFields(std::int64_t civil) const;
  std::string m_name;
};

}  // namespace qx
