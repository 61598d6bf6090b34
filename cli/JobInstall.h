#pragma once
// Installs a checked job for a station service: the job and the files it
// names, copied into a folder of their own (DIR/STATION/job.qxjob), readable by
// the service's group and by nobody else but root.
#include <functional>
#include <string>

namespace qx::cli {

inline constexpr const char* kInstalledJobsFolder = "/etc/qx-usb-programmer/jobs";
inline constexpr const char* kInstalledJobName = "job.qxjob";
inline constexpr const char* kStationGroup = "qxprog";

struct JobInstallArgs {
  std::string job;      // the job file to install
  std::string station;  // the service's instance name
  std::string folder = kInstalledJobsFolder;
  std::string group = kStationGroup;  // the group the station's service runs as
  // Runs once the job's own text is copied and read, before the files it names
  // are opened: where a test changes them.
  std::function<void()> afterJobRead;
};

// Each file is opened once, relative to the job's folder and without
// following a link, copied into a folder only root can read and compared with
// the job as it is copied; the copy is judged as a station would judge it,
// and only then given to the group and put in place. The digest announced is
// the installed job's.
// Exit status: installed (0), the job refused or the folder not written (1),
// a station name that cannot name a service instance and a folder (2).
int InstallJob(const JobInstallArgs& args);

}  // namespace qx::cli
