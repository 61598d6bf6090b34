#pragma once
// The calls `qxprog service` makes to Windows to install, list and remove a
// station's service, behind one narrow interface: the Service Control
// Manager, the event log's sources, folders with their security descriptors,
// and who runs the program. Each keeps the contract the system documents for
// the calls it stands for. Texts are UTF-8; errors are the system's own codes
// (GetLastError()), 0 when there is none. None of them blocks longer than its
// comment says.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cli/StationService.h"

namespace qx::cli {

using ServiceError = std::uint32_t;

// A service as the station needs it: its own process, started with Windows.
struct ServiceConfig {
  std::string name;         // the service's key name
  std::string displayName;  // as the Services console lists it
  std::string description;
  std::string commandLine;  // the program and its arguments, quoted as CommandLineToArgvW reads them
  std::string account;      // the account it runs under ("NT SERVICE\<name>": its virtual account)
  std::chrono::milliseconds preshutdownTimeout;  // how long a system shutdown waits for it
  std::chrono::milliseconds restartDelay;        // after a crash
  int restarts = 0;                              // crashes restarted, then it stays stopped
  std::chrono::seconds failureReset;             // a run without a crash this long forgets earlier ones
};

enum class ServiceState { Stopped, StartPending, StopPending, Running, ContinuePending, PausePending, Paused };

struct ListedService {
  std::string name;
  ServiceState state = ServiceState::Stopped;
  ServiceError exitCode = 0;          // dwWin32ExitCode of its last stop
  std::uint32_t specificExitCode = 0;  // dwServiceSpecificExitCode, with ERROR_SERVICE_SPECIFIC_ERROR
};

inline constexpr ServiceError kErrorServiceSpecific = 1066;  // ERROR_SERVICE_SPECIFIC_ERROR
inline constexpr ServiceError kErrorServiceDoesNotExist = 1060;

class IServiceSystem {
 public:
  virtual ~IServiceSystem() = default;

  // Whether the process runs elevated, with the Administrators group enabled in its token.
  virtual bool IsAdministrator() = 0;
  // The common application data folder (C:\ProgramData); empty when the system does not say.
  virtual std::string ProgramDataFolder() = 0;
  // The running program's own path (GetModuleFileNameW).
  virtual std::string ProgramPath() = 0;

  // Makes the folder with the security descriptor `sddl` (its DACL protected
  // from inheritance, so it is exactly what `sddl` says), or gives an
  // existing folder that descriptor, which its files inherit.
  virtual bool MakeFolder(const std::string& path, const std::string& sddl, ServiceError& error) = 0;
  // The folder's DACL as SDDL ("D:P(A;...)..."); empty when it cannot be read.
  virtual std::string FolderAccess(const std::string& path) = 0;

  // Creates the service (CreateServiceW, own process, auto start), or gives
  // an existing one this configuration (ChangeServiceConfigW), then sets its
  // description, SID type, failure actions and preshutdown timeout.
  virtual bool WriteService(const ServiceConfig& config, ServiceError& error) = 0;
  // StartServiceW (named apart from it: windows.h makes StartService a macro);
  // returns once the system has started its process.
  virtual bool StartServiceNow(const std::string& name, ServiceError& error) = 0;
  // Sends SERVICE_CONTROL_STOP when it runs, then waits up to `patience` for
  // it to report stopped; true when it is stopped. ERROR_SERVICE_DOES_NOT_EXIST when there is none.
  virtual bool StopService(const std::string& name, std::chrono::seconds patience, ServiceError& error) = 0;
  // DeleteService: gone once the last handle to it closes.
  virtual bool DeleteService(const std::string& name, ServiceError& error) = 0;
  // Every Win32 service whose key name starts with `prefix`, with its state.
  virtual std::vector<ListedService> ListServices(const std::string& prefix) = 0;

  // Registers `source` in the Application log, its texts in `messageFile`.
  virtual bool AddEventSource(const std::string& source, const std::string& messageFile, ServiceError& error) = 0;
  // False when there was no such source.
  virtual bool RemoveEventSource(const std::string& source) = 0;

  // The system's text for an error code (FormatMessageW), without the line end.
  virtual std::string ErrorText(ServiceError error) = 0;
};

// The system itself.
std::unique_ptr<IServiceSystem> MakeServiceSystem();

// The commands of StationService.h on a given system (tests give a stand-in).
int InstallStationService(const ServiceInstallArgs& args, const GlobalOptions& global, IServiceSystem& system);
int RemoveStationService(const std::string& station, bool all, IServiceSystem& system);
int ShowStationServices(bool json, IServiceSystem& system);

}  // namespace qx::cli
