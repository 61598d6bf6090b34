/*
 * Installs nothing: it prints the service command that takes the same job and station, then
 * returns the failure code.
 */
#include <iostream>

#include "cli/Command.h"
#include "cli/JobInstall.h"

namespace qx::cli {

int InstallJob(const JobInstallArgs& args) {
  std::cerr << "qxprog: job install: on Windows a station's job is installed with its service: qxprog service "
               "install --job "
            << args.job << " --station " << args.station << "\n";
  return kExitFailed;
}

}  // namespace qx::cli
