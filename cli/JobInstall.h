#pragma once
// Installs a checked job for a station service: the job and the files it
// names, copied into a folder of their own (DIR/STATION/job.qxjob), readable by
// the service's group and by nobody else but root.
#include <string>

namespace qx::cli {

inline constexpr const char* kInstalledJobsFolder = "/etc/qx-usb-programmer/jobs";
inline constexpr const char* kInstalledJobName = "job.qxjob";
inline constexpr const char* kStationGroup = "qxprog";

struct JobInstallArgs {
  std::string job;      // the job file to install
  std::string station;  // the service's instance name
  std::string folder = kInstalledJobsFolder;
};

// Exit status: installed (0), the job refused or the folder not written (1),
// a station name that cannot name a service instance and a folder (2).
int InstallJob(const JobInstallArgs& args);

}  // namespace qx::cli
