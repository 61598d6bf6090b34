#pragma once
// `qxprog service`: an unattended station as a Windows service, one for each
// station, running `qxprog station` on the job installed for it. On Linux the
// station's service is the systemd unit qxprog-station@NAME, and these say so.
#include <string>
#include <vector>

#include "cli/Command.h"

namespace qx::cli {

struct ServiceInstallArgs {
  std::string job;      // the job file to install
  std::string station;  // the station's name: its service, folder and records
  bool start = true;    // start the service now, not only with Windows
};

// Exit status: done (0), refused or failed (1), a usage error (2), as `job install`.
int InstallStationService(const ServiceInstallArgs& args, const GlobalOptions& global);
// Stops and removes the station's service, its event source and its job; `all`: every station's.
int RemoveStationService(const std::string& station, bool all);
int ShowStationServices(bool json);
// The service's own process, started by the Service Control Manager.
int RunStationService(const std::string& station, const GlobalOptions& global);

}  // namespace qx::cli
