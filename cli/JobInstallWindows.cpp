#include <iostream>

#include "cli/Command.h"
#include "cli/JobInstall.h"

namespace qx::cli {

int InstallJob(const JobInstallArgs&) {
  std::cerr << "qxprog: job install: a station service is a systemd unit, on Linux only\n";
  return kExitFailed;
}

}  // namespace qx::cli
