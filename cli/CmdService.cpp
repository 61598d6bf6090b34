// qxprog service: a station that runs unattended as a Windows service, as
// qxprog-station@NAME does on Linux.
#include <CLI/CLI.hpp>

#include "cli/StationService.h"

namespace qx::cli {
namespace {

constexpr const char* kStationHelp = "the station's name: its service qxprog-station-STATION, folder and records";

// The options are bound to shared values because parsing happens after this function has returned.
// The lambda copies the pointers and so keeps the values alive until the command runs; a value it
// did not capture would be gone when the parser writes to it.
CommandRun DefineService(CLI::App& command) {
  command.require_subcommand(1);
  auto install = std::make_shared<ServiceInstallArgs>();
  auto noStart = std::make_shared<bool>(false);
  CLI::App* installing = command.add_subcommand(
      "install", "as an administrator, check a job, install it with its files for a station and register the "
                 "station's service, started now and with Windows (Windows)");
  installing->add_option("--job", install->job, "the job file (.qxjob), checked as job install checks it")
      ->type_name("FILE")
      ->required();
  installing->add_option("--station", install->station, kStationHelp)->type_name("STATION")->required();
  // The flag is negative while the arguments hold a positive start, so it is inverted when the
  // command runs; at this point nothing is parsed yet.
  installing->add_flag("--no-start", *noStart, "register the service without starting it now");

  auto station = std::make_shared<std::string>();
  auto all = std::make_shared<bool>(false);
  CLI::App* removing = command.add_subcommand(
      "remove", "as an administrator, stop the station's service (running burns finish) and remove it, its event "
                "source and its job; its records stay (Windows)");
  auto* named = removing->add_option("--station", *station, kStationHelp)->type_name("STATION");
  // The parser refuses --station together with --all. That neither was given is judged after
  // parsing.
  removing->add_flag("--all", *all, "every station's service")->excludes(named);

  auto json = std::make_shared<bool>(false);
  CLI::App* showing =
      command.add_subcommand("status", "list each station's service with its state, job and records (Windows)");
  showing->add_flag("--json", *json, "print the services as a JSON array");

  // What the service itself runs; started by the system, never by hand.
  auto running = std::make_shared<std::string>();
  CLI::App* run = command.add_subcommand("run", "");
  // The empty group keeps this subcommand out of the help text, though it still parses.
  run->group("");
  run->add_option("--station", *running, kStationHelp)->required();

  return [=](const GlobalOptions& global) {
    if (installing->parsed()) {
      install->start = !*noStart;
      return InstallStationService(*install, global);
    }
    if (removing->parsed()) {
      // An empty name, as in --station "", counts as no station and ends here too.
      if (station->empty() && !*all) return UsageError("service remove", "--station STATION or --all is required");
      return RemoveStationService(*station, *all);
    }
    if (showing->parsed()) return ShowStationServices(*json);
    if (run->parsed()) return RunStationService(*running, global);
    // One subcommand is required, so one of the branches above has matched; this gives the lambda
    // a value on the remaining path.
    return kExitUsage;
  };
}

// The constant exists for its initialiser, which registers the command before main runs.
const bool kRegistered = RegisterCommand(
    {"service", "install, remove or list a station's Windows service (on Linux: the unit qxprog-station@NAME)",
     DefineService});

}  // namespace
}  // namespace qx::cli
