#pragma once
// What installing a job for a station service takes on every system: a
// station name that can name a service and a folder, the job judged as a
// station would judge it, and the files that go with it.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "production/JobFile.h"

namespace qx::cli {

// A service name, a systemd instance name and a plain folder name at once:
// letters, digits, '_', '-' and '.', not starting with '.' or '-', at most 64.
bool IsStationName(const std::string& name);

// The job loaded and every file it names checked; the problems are printed.
std::optional<JobFile> CheckedJob(const std::string& path);

// Each file to copy (its path now) and its name in the station's folder, the
// job file itself first as `installedName`.
std::vector<std::pair<std::string, std::string>> InstalledFiles(const JobFile& job, const std::string& installedName);

}  // namespace qx::cli
