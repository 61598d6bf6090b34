/*
 * Answers the station service commands on Linux by refusing them: each entry point ignores its
 * arguments and returns through OnLinux, which prints the systemd commands to use instead and
 * gives the usage error status.
 */
#include <iostream>

#include "cli/StationService.h"

namespace qx::cli {
namespace {

int OnLinux() {
  std::cerr << "qxprog: service: a station's service on Linux is the systemd unit qxprog-station@NAME: "
               "sudo qxprog job install FILE --station NAME, then sudo systemctl enable --now "
               "qxprog-station@NAME (see the README's station PC)\n";
  return kExitUsage;
}

}  // namespace

int InstallStationService(const ServiceInstallArgs&, const GlobalOptions&) { return OnLinux(); }
int RemoveStationService(const std::string&, bool) { return OnLinux(); }
int ShowStationServices(bool) { return OnLinux(); }
int RunStationService(const std::string&, const GlobalOptions&) { return OnLinux(); }

}  // namespace qx::cli
