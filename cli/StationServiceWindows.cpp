// qxprog service install, remove and status on Windows: the station's job in
// a folder of its own under %ProgramData%, a service under the station's
// virtual account that runs `qxprog service run`, and its event source.
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>

#include "cli/InstalledJob.h"
#include "cli/ServicePlaces.h"
#include "cli/StationService.h"
#include "platform/FileAccess.h"
#include "platform/ServiceSid.h"

namespace qx::cli {
namespace {

namespace fs = std::filesystem;

// A running burn finishes before the service stops; none takes this long.
constexpr auto kStopPatience = std::chrono::seconds(180);
// As the Linux unit: a crash is restarted after 5 s, at most five times in ten minutes.
constexpr auto kRestartDelay = std::chrono::milliseconds(5000);
constexpr int kRestarts = 5;
constexpr auto kFailureReset = std::chrono::seconds(600);

// Administrators and the system own every folder; nobody else gets more than a station's ACE gives.
constexpr const char* kAdminsOnly = "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
// Access masks in the hexadecimal form SDDL accepts; Ace puts them in the rights field.
constexpr const char* kReadAndTraverse = "0x1200a9";
constexpr const char* kModify = "0x1301bf";

// The name must begin with kServicePrefix, as those from ListServices(kServicePrefix) do: the
// prefix is cut off by length alone, and substr throws on a name shorter than it.
std::string StationOf(const std::string& service) { return service.substr(std::string(kServicePrefix).size()); }

// The SID is worked out from the service's name, so a folder can be opened to the station before
// its service exists. OICI passes the entry on to files and folders made inside.
std::string Ace(const char* rights, const std::string& station) {
  return std::string("(A;OICI;") + rights + ";;;" + ServiceAccountSid(ServiceName(station)) + ")";
}

int Refused(const std::string& command, const std::string& message) {
  std::cerr << "qxprog: service " << command << ": " << message << "\n";
  return kExitFailed;
}

// A program argument as CommandLineToArgvW reads it back.
std::string Quoted(const std::string& argument) {
  // Without blanks or quotes the argument goes as it is: its backslashes are literal because no
  // quote follows them. An empty one needs the quotes below, or it would vanish from the command
  // line.
  if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) return argument;
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are special only before a quote, so they are held back until the next character
    // is known. One backslash and a quote become three backslashes and a quote; one backslash
    // before a letter stays one.
    quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  // Trailing backslashes are doubled so that the closing quote is not read as escaped: a folder
  // ending in one backslash ends in two.
  return quoted.append(backslashes * 2, '\\') + "\"";
}

// The services themselves are the record of what is installed; a job folder left without its
// service is not listed.
std::vector<std::string> InstalledStations(IServiceSystem& system) {
  std::vector<std::string> stations;
  for (const auto& service : system.ListServices(kServicePrefix)) stations.push_back(StationOf(service.name));
  return stations;
}

// The records folder: each installed station may write its journal there.
bool GiveRecordsTo(IServiceSystem& system, const ServicePlaces& places, const std::vector<std::string>& stations,
                   std::string& error) {
  // The access list is built anew from `stations`, so the caller must pass every station that is
  // to keep writing: one left out gets no entry.
  std::string sddl = kAdminsOnly;
  for (const auto& station : stations) sddl += Ace(kModify, station);
  ServiceError code = 0;
  if (system.MakeFolder(places.records, sddl, code)) return true;
  error = places.records + ": " + system.ErrorText(code);
  return false;
}

// The job's files copied into `fresh`, which only administrators, the system
// and the station's account may read.
bool CopyJob(IServiceSystem& system, const JobFile& job, const std::string& station, const fs::path& fresh,
             std::string& error) {
  ServiceError code = 0;
  // The folder gets its access list before any file is copied, so that the copies inherit it.
  if (!system.MakeFolder(Utf8Path(fresh), kAdminsOnly + Ace(kReadAndTraverse, station), code)) {
    error = Utf8Path(fresh) + ": " + system.ErrorText(code);
    return false;
  }
  for (const auto& [from, name] : InstalledFiles(job, kServiceJobName)) {
    const fs::path to = fresh / NativePath(name);
    std::error_code ec;
    // A file's name may hold a subfolder. For a plain name the parent is `fresh` itself, and an
    // existing folder is no error here.
    fs::create_directories(to.parent_path(), ec);
    if (!ec) fs::copy_file(NativePath(from), to, fs::copy_options::overwrite_existing, ec);
    if (ec) {
      error = from + ": cannot be copied to " + Utf8Path(to) + ": " + ec.message();
      return false;
    }
  }
  return true;
}

// The new folder takes the station's name; the old one, if any, goes.
bool PutInPlace(const fs::path& fresh, const fs::path& target, std::string& error) {
  std::error_code ec;
  fs::path old;
  // The old folder is moved aside, not deleted, so it can be put back if the new one cannot take
  // its name. It is deleted only after the second rename succeeds.
  if (fs::exists(target, ec)) {
    old = fresh;
    old += ".old";
    fs::remove_all(old, ec);
    fs::rename(target, old, ec);
  }
  if (!ec) fs::rename(fresh, target, ec);
  if (ec) {
    if (!old.empty() && !fs::exists(target)) fs::rename(old, target, ec);
    error = Utf8Path(target) + ": cannot be replaced: " + ec.message();
    return false;
  }
  if (!old.empty()) fs::remove_all(old, ec);
  return true;
}

bool InstallJobFolder(IServiceSystem& system, const ServicePlaces& places, const JobFile& job, const std::string& station,
                      std::string& error) {
  const fs::path target = NativePath(places.JobFolder(station));
  // The working folder sits beside the target, so taking the name is a rename and not a copy. For
  // station S1 it is .S1.new, and the replaced job waits as .S1.new.old.
  const fs::path fresh = NativePath(places.jobs + "\\." + station + ".new");
  std::error_code ec;
  // Clears what an interrupted install may have left, so that no stale file ends up in the new
  // job.
  fs::remove_all(fresh, ec);
  // The steps are in a lambda so that every early return reaches the cleanup below; the installed
  // job keeps its old content until PutInPlace.
  const bool installed = [&] {
    if (!CopyJob(system, job, station, fresh, error)) return false;
    // What was copied is what the station will check: checked again before it takes the name.
    if (!CheckedJob(Utf8Path(fresh / kServiceJobName))) {
      error = job.path + ": its files changed while they were copied, nothing installed";
      return false;
    }
    return PutInPlace(fresh, target, error);
  }();
  if (!installed) fs::remove_all(fresh, ec);
  return installed;
}

ServiceConfig ConfigFor(IServiceSystem& system, const ServicePlaces& places, const std::string& station,
                        const GlobalOptions& global) {
  ServiceConfig config;
  config.name = ServiceName(station);
  config.displayName = "QX USB Programmer station " + station;
  config.description = "Burns the job installed in " + places.JobFolder(station) +
                       " into each board plugged in; records in " + places.RecordsPath(station) + ".";
  // The program's path may hold spaces, so it is quoted; Windows would otherwise have to guess
  // where it ends.
  config.commandLine = Quoted(system.ProgramPath());
  // Emulated boards stand in for USB, for a trial of the station.
  for (const auto& board : global.emulate) config.commandLine += " --emulate " + Quoted(board);
  // The station goes unquoted, which holds because InstallStationService has already refused names
  // that IsStationName rejects.
  config.commandLine += " service run --station " + station;
  // The service's virtual account, which needs no password. It must belong to the same service
  // name that Ace uses, or the station could not read its job or write its records.
  config.account = "NT SERVICE\\" + config.name;
  // Shutting Windows down allows a running burn the same 180 s as a stop asked for here.
  config.preshutdownTimeout = kStopPatience;
  config.restartDelay = kRestartDelay;
  config.restarts = kRestarts;
  config.failureReset = kFailureReset;
  return config;
}

std::optional<ListedService> Listed(IServiceSystem& system, const std::string& station) {
  for (auto& service : system.ListServices(kServicePrefix))
    if (service.name == ServiceName(station)) return service;
  return std::nullopt;
}

// Stopped before its job is replaced or removed: its running burns finish first.
bool StopIfRunning(IServiceSystem& system, const std::string& station, std::string& error) {
  const auto service = Listed(system, station);
  // A service that is not installed counts as stopped, which lets a first install pass. Any other
  // state, paused and pending ones included, is asked to stop.
  if (!service || service->state == ServiceState::Stopped) return true;
  std::cout << "stopping " << service->name << ": running burns finish first" << std::endl;
  ServiceError code = 0;
  // A service deleted between the listing and the stop is no failure either.
  if (system.StopService(service->name, kStopPatience, code) || code == kErrorServiceDoesNotExist) return true;
  error = service->name + " did not stop: " + system.ErrorText(code);
  return false;
}

const char* StateWord(ServiceState state) {
  switch (state) {
    case ServiceState::StartPending: return "starting";
    case ServiceState::StopPending: return "stopping";
    case ServiceState::Running: return "running";
    case ServiceState::ContinuePending: return "resuming";
    case ServiceState::PausePending: return "pausing";
    case ServiceState::Paused: return "paused";
    // Leaves the switch for the return below, which also answers for a value outside the enum.
    case ServiceState::Stopped: break;
  }
  return "stopped";
}

// The status the station's process ended with, when it said one.
std::optional<std::uint32_t> ExitStatus(const ListedService& service) {
  // Windows gives the specific code a meaning only when the general exit code is the
  // service-specific one; otherwise there is no status to show.
  if (service.state != ServiceState::Stopped || service.exitCode != kErrorServiceSpecific) return std::nullopt;
  return service.specificExitCode;
}

// Returns an empty string on success and adds what it deleted to `removed`. Success with nothing
// added means the station was not there at all, which the caller reports as a refusal.
std::string RemoveStation(IServiceSystem& system, const ServicePlaces& places, const std::string& station,
                          std::vector<std::string>& removed) {
  std::string error;
  if (!StopIfRunning(system, station, error)) return error;
  ServiceError code = 0;
  const bool service = system.DeleteService(ServiceName(station), code);
  // A missing service does not end the removal, so the event source and job of a partly installed
  // station can still be cleared.
  if (!service && code != kErrorServiceDoesNotExist) return ServiceName(station) + ": " + system.ErrorText(code);
  if (service) removed.push_back("its service " + ServiceName(station));
  if (system.RemoveEventSource(ServiceName(station))) removed.push_back("its event source");
  std::error_code ec;
  const fs::path folder = NativePath(places.JobFolder(station));
  if (fs::exists(folder, ec)) {
    fs::remove_all(folder, ec);
    if (ec) return places.JobFolder(station) + ": " + ec.message();
    removed.push_back("its job");
  }
  return {};
}

}  // namespace

// Name, job and rights are checked before anything is changed. Then the order matters: the service
// is stopped before its files are replaced, and the job, records folder and event source are ready
// before the service is written and started.
int InstallStationService(const ServiceInstallArgs& args, const GlobalOptions& global, IServiceSystem& system) {
  if (!IsStationName(args.station))
    return UsageError("service install", "--station: expected a name of letters, digits, '_', '-' and '.' (a "
                                         "service and a folder), got \"" + args.station + "\"");
  const auto job = CheckedJob(args.job);
  if (!job) return Refused("install", args.job + ": refused, nothing installed");
  if (!system.IsAdministrator())
    return Refused("install", "needs an administrator (a prompt run as administrator): the station's service and "
                              "folders belong to the Administrators");
  const ServicePlaces places(system);
  std::string error;
  ServiceError code = 0;
  if (!system.MakeFolder(places.root, kAdminsOnly, code) || !system.MakeFolder(places.jobs, kAdminsOnly, code))
    return Refused("install", places.root + ": " + system.ErrorText(code));
  auto stations = InstalledStations(system);
  if (!StopIfRunning(system, args.station, error)) return Refused("install", error);
  // On a reinstall the name is already in the list; the second one only repeats its entry in the
  // records folder's access list.
  stations.push_back(args.station);
  if (!InstallJobFolder(system, places, *job, args.station, error) || !GiveRecordsTo(system, places, stations, error))
    return Refused("install", error);
  const std::string service = ServiceName(args.station);
  if (!system.AddEventSource(service, system.ProgramPath(), code))
    return Refused("install", "the event source " + service + ": " + system.ErrorText(code));
  if (!system.WriteService(ConfigFor(system, places, args.station, global), code))
    return Refused("install", service + ": " + system.ErrorText(code));
  // A failed start undoes nothing: the job and service stay installed, and the message says so.
  if (args.start && !system.StartServiceNow(service, code))
    return Refused("install", service + " was installed but did not start: " + system.ErrorText(code));
  std::cout << "installed job \"" << job->name << "\" (SHA-256 " << job->sha256 << ") for station " << args.station
            << " in " << places.JobFolder(args.station) << "\nservice " << service << " (NT SERVICE\\" << service
            << ") " << (args.start ? "started; it starts" : "starts") << " with Windows\nrecords: "
            << places.RecordsPath(args.station) << "\nmessages: the Application event log, source " << service
            << "\n";
  return kExitOk;
}

int RemoveStationService(const std::string& station, bool all, IServiceSystem& system) {
  if (!all && !IsStationName(station))
    return UsageError("service remove", "--station: expected a station's name, got \"" + station + "\"");
  if (!system.IsAdministrator())
    return Refused("remove", "needs an administrator (a prompt run as administrator)");
  const ServicePlaces places(system);
  auto remaining = InstalledStations(system);
  // A copy even for `all`, because the loop erases from `remaining` while it walks this list.
  const std::vector<std::string> stations = all ? remaining : std::vector<std::string>{station};
  int status = kExitOk;
  for (const auto& name : stations) {
    std::vector<std::string> removed;
    if (const std::string error = RemoveStation(system, places, name, removed); !error.empty()) {
      // One station's failure does not keep the others from being removed, but the command still
      // ends with the failed status.
      status = Refused("remove", error);
      continue;
    }
    if (removed.empty()) {
      status = Refused("remove", "no station " + name + " is installed");
      continue;
    }
    // Only a station fully removed leaves the list; one that failed keeps its access to the
    // records folder.
    std::erase(remaining, name);
    std::string what;
    for (const auto& part : removed) what += (what.empty() ? "" : ", ") + part;
    std::cout << "removed station " << name << ": " << what << "; its records stay in " << places.RecordsPath(name)
              << "\n";
  }
  std::error_code ec;
  std::string error;
  // The records outlive their station, so the folder is kept and its access list rewritten for
  // those remaining. With none left, only administrators and the system have access.
  if (fs::exists(NativePath(places.records), ec) && !GiveRecordsTo(system, places, remaining, error))
    status = Refused("remove", error);
  if (all && stations.empty()) std::cout << "no station services installed\n";
  return status;
}

int ShowStationServices(bool json, IServiceSystem& system) {
  const ServicePlaces places(system);
  // Both outputs are made from this one list, so the JSON and the text cannot disagree. With no
  // stations the JSON is an empty array, not a message.
  auto list = nlohmann::ordered_json::array();
  for (const auto& service : system.ListServices(kServicePrefix)) {
    const std::string station = StationOf(service.name);
    const auto exit = ExitStatus(service);
    list.push_back({{"station", station},
                    {"service", service.name},
                    {"state", StateWord(service.state)},
                    {"exit_status", exit ? nlohmann::ordered_json(*exit) : nullptr},
                    {"job", places.JobPath(station)},
                    {"records", places.RecordsPath(station)}});
  }
  if (json) {
    // Bytes that are not valid UTF-8 are replaced in the output; the default handler would throw.
    std::cout << list.dump(1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
    return kExitOk;
  }
  if (list.empty()) std::cout << "no station services installed\n";
  for (const auto& entry : list) {
    std::cout << entry["station"].get<std::string>() << ": " << entry["state"].get<std::string>();
    if (!entry["exit_status"].is_null())
      std::cout << " (exit status " << entry["exit_status"].get<int>() << ": see the event log)";
    std::cout << "\n  service  " << entry["service"].get<std::string>() << "\n  job      "
              << entry["job"].get<std::string>() << "\n  records  " << entry["records"].get<std::string>() << "\n";
  }
  return kExitOk;
}

// The public entry points only supply the service system; the overloads above do the work on
// whichever IServiceSystem they are given.
int InstallStationService(const ServiceInstallArgs& args, const GlobalOptions& global) {
  return InstallStationService(args, global, *MakeServiceSystem());
}
int RemoveStationService(const std::string& station, bool all) {
  return RemoveStationService(station, all, *MakeServiceSystem());
}
int ShowStationServices(bool json) { return ShowStationServices(json, *MakeServiceSystem()); }

}  // namespace qx::cli
