#pragma once
// Where a station's service keeps what it runs: its service's name, its job
// in a folder of its own and its records, all derived from the station's name.
#include <string>

#include "cli/ServiceSystem.h"

namespace qx::cli {

inline constexpr const char* kServicePrefix = "qxprog-station-";
inline constexpr const char* kServiceJobName = "job.qxjob";

struct ServicePlaces {
  std::string root;     // %ProgramData%\QX USB Programmer
  std::string jobs;     // a folder for each station
  std::string records;  // a journal for each station

  explicit ServicePlaces(IServiceSystem& system)
      : root(system.ProgramDataFolder() + "\\QX USB Programmer"), jobs(root + "\\jobs"), records(root + "\\records") {}

  std::string JobFolder(const std::string& station) const { return jobs + "\\" + station; }
  std::string JobPath(const std::string& station) const { return JobFolder(station) + "\\" + kServiceJobName; }
  std::string RecordsPath(const std::string& station) const { return records + "\\" + station + ".jsonl"; }
};

inline std::string ServiceName(const std::string& station) { return kServicePrefix + station; }

}  // namespace qx::cli
