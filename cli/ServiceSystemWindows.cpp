/*
 * Carries out the service commands' system calls through Win32: services, event log sources,
 * folders and their access lists. The object keeps no state; a service operation opens the service
 * manager and then the service, and both handles close on return. WriteService changes or creates
 * a service and passes it to ConfigureMore either way, while StopService sends the stop and polls
 * until the service has stopped or patience runs out. Most failures leave through Failed, which
 * picks up the thread's last error; the registry and named-security calls return their codes
 * instead.
 */
#include <windows.h>
// After windows.h, which they build on.
#include <aclapi.h>
#include <sddl.h>
#include <shlobj.h>

#include <thread>

#include "cli/ServiceSystem.h"
#include "platform/WideText.h"

namespace qx::cli {
namespace {

// Ends in a backslash because the source's name is appended to it directly.
constexpr const wchar_t* kEventSources = L"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\";
// Also roughly how far StopService can overrun its patience, since the deadline is checked before
// each sleep.
constexpr auto kStopPoll = std::chrono::milliseconds(250);

// A service-manager handle closed when it goes out of scope.
class ScHandle {
 public:
  // Takes ownership. A null handle is allowed: it tests false and is not closed.
  explicit ScHandle(SC_HANDLE handle) : m_handle(handle) {}
  ~ScHandle() {
    if (m_handle) CloseServiceHandle(m_handle);
  }
  // A copy would close the same handle twice.
  ScHandle(const ScHandle&) = delete;
  ScHandle& operator=(const ScHandle&) = delete;
  SC_HANDLE get() const { return m_handle; }
  explicit operator bool() const { return m_handle != nullptr; }

 private:
  SC_HANDLE m_handle;
};

// Call it straight after the failing call, before anything else can change the last error. In
// "return Failed(error)" the code is read before the ScHandle destructors run, so closing handles
// cannot overwrite it.
bool Failed(ServiceError& error) {
  error = GetLastError();
  return false;
}

ServiceState StateOf(DWORD state) {
  switch (state) {
    case SERVICE_START_PENDING: return ServiceState::StartPending;
    case SERVICE_STOP_PENDING: return ServiceState::StopPending;
    case SERVICE_RUNNING: return ServiceState::Running;
    case SERVICE_CONTINUE_PENDING: return ServiceState::ContinuePending;
    case SERVICE_PAUSE_PENDING: return ServiceState::PausePending;
    case SERVICE_PAUSED: return ServiceState::Paused;
    // SERVICE_STOPPED ends here too, as does any value not listed.
    default: return ServiceState::Stopped;
  }
}

bool QueryState(SC_HANDLE service, SERVICE_STATUS_PROCESS& status) {
  DWORD needed = 0;
  return QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status), sizeof(status),
                              &needed) != 0;
}

// What the service is besides its basic configuration; each is a separate call.
bool ConfigureMore(SC_HANDLE service, const ServiceConfig& config, ServiceError& error) {
  // The structure wants a writable string, hence the local copy. The settings are applied one
  // after another with no rollback: when one fails, the earlier ones stay in force.
  std::wstring description = Widen(config.description);
  SERVICE_DESCRIPTIONW describe{description.data()};
  if (!ChangeServiceConfig2W(service, SERVICE_CONFIG_DESCRIPTION, &describe)) return Failed(error);
  SERVICE_PRESHUTDOWN_INFO preshutdown{static_cast<DWORD>(config.preshutdownTimeout.count())};
  if (!ChangeServiceConfig2W(service, SERVICE_CONFIG_PRESHUTDOWN_INFO, &preshutdown)) return Failed(error);
  // Windows repeats the last action for every further failure: the last one
  // does nothing, so the restarts are bounded.
  std::vector<SC_ACTION> actions(static_cast<std::size_t>(config.restarts),
                                 SC_ACTION{SC_ACTION_RESTART, static_cast<DWORD>(config.restartDelay.count())});
  // With restarts = 3 the list is restart, restart, restart, none: the fourth crash and later ones
  // within the reset period are left alone. With 0 it is just none. The count must not be
  // negative, as the cast above would make it huge.
  actions.push_back(SC_ACTION{SC_ACTION_NONE, 0});
  SERVICE_FAILURE_ACTIONSW failure{};
  // In seconds, where the restart delay and the preshutdown timeout are in milliseconds.
  failure.dwResetPeriod = static_cast<DWORD>(config.failureReset.count());
  failure.cActions = static_cast<DWORD>(actions.size());
  // Points into the vector, which must live until the call below has returned.
  failure.lpsaActions = actions.data();
  if (!ChangeServiceConfig2W(service, SERVICE_CONFIG_FAILURE_ACTIONS, &failure)) return Failed(error);
  // Only a crash (the process gone without reporting stopped) is a failure;
  // a station that stops itself with an exit code would refuse again.
  // It is Windows' default, set in case the service was told otherwise; a
  // system that does not know the setting (Wine) counts crashes only anyway.
  SERVICE_FAILURE_ACTIONS_FLAG crashesOnly{FALSE};
  if (!ChangeServiceConfig2W(service, SERVICE_CONFIG_FAILURE_ACTIONS_FLAG, &crashesOnly) &&
      GetLastError() != ERROR_INVALID_LEVEL)
    return Failed(error);
  return true;
}

class WindowsServiceSystem : public IServiceSystem {
 public:
  bool IsAdministrator() override {
    BYTE sid[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof(sid);
    BOOL member = FALSE;
    // The null token means the caller's own. Membership counts only when the group is enabled, so
    // an administrator's process that is not elevated gets false, as does a failure of either
    // call.
    return CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, sid, &size) &&
           CheckTokenMembership(nullptr, sid, &member) && member;
  }

  std::string ProgramDataFolder() override {
    wchar_t path[MAX_PATH] = {};
    return SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path)) ? Narrow(path)
                                                                                                      : "";
  }

  std::string ProgramPath() override {
    std::wstring path(MAX_PATH, L'\0');
    while (true) {
      const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
      if (length == 0) return {};
      // A path that does not fit is cut off and the buffer's full size returned, so only a smaller
      // length proves the path whole. Otherwise the buffer doubles: 260, 520, 1040 characters.
      if (length < path.size()) return Narrow(path.substr(0, length));
      path.resize(path.size() * 2);
    }
  }

  bool MakeFolder(const std::string& path, const std::string& sddl, ServiceError& error) override {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(Widen(sddl).c_str(), SDDL_REVISION_1, &descriptor,
                                                              nullptr))
      return Failed(error);
    SECURITY_ATTRIBUTES attributes{sizeof(attributes), descriptor, FALSE};
    const std::wstring wide = Widen(path);
    // Creates the last folder of the path only, so its parent must exist already.
    bool ok = CreateDirectoryW(wide.c_str(), &attributes) != 0;
    if (!ok && GetLastError() == ERROR_ALREADY_EXISTS) {
      BOOL present = FALSE, defaulted = FALSE;
      PACL dacl = nullptr;
      // The list found here lies inside the descriptor, which is why the descriptor is freed only
      // at the end.
      GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
      // Only the access list is replaced; the null arguments leave owner and group as they are.
      // The protected flag cuts off entries inherited from the parent.
      const DWORD status = SetNamedSecurityInfoW(const_cast<wchar_t*>(wide.c_str()), SE_FILE_OBJECT,
                                                 DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                                 nullptr, nullptr, dacl, nullptr);
      ok = status == ERROR_SUCCESS;
      // This call returns its code without promising to set the last error. Storing it there lets
      // the one read below serve both branches.
      SetLastError(status);
    }
    // Read before LocalFree, which could change it.
    if (!ok) error = GetLastError();
    LocalFree(descriptor);
    return ok;
  }

  std::string FolderAccess(const std::string& path) override {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(Widen(path).c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                              nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
      return {};
    LPWSTR text = nullptr;
    std::string sddl;
    if (ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                             &text, nullptr))
      sddl = Narrow(text);
    // Still null when the conversion failed, which LocalFree accepts; the result is then empty.
    LocalFree(text);
    LocalFree(descriptor);
    return sddl;
  }

  bool WriteService(const ServiceConfig& config, ServiceError& error) override {
    // The right to create is asked for up front, before it is known whether the service exists.
    ScHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE | SC_MANAGER_CONNECT));
    if (!manager) return Failed(error);
    const std::wstring name = Widen(config.name), display = Widen(config.displayName),
                       command = Widen(config.commandLine), account = Widen(config.account);
    // Whatever the reason the open fails, the code goes on to create the service, and the error
    // reported is then CreateServiceW's.
    ScHandle service(OpenServiceW(manager.get(), name.c_str(), SERVICE_ALL_ACCESS));
    if (service) {
      // Null leaves a setting unchanged: load group, tag, dependencies and password. A service
      // that is running takes up its new command line and account at its next start.
      if (!ChangeServiceConfigW(service.get(), SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, SERVICE_ERROR_NORMAL,
                                command.c_str(), nullptr, nullptr, nullptr, account.c_str(), nullptr, display.c_str()))
        return Failed(error);
      return ConfigureMore(service.get(), config, error);
    }
    ScHandle created(CreateServiceW(manager.get(), name.c_str(), display.c_str(), SERVICE_ALL_ACCESS,
                                    SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, SERVICE_ERROR_NORMAL,
                                    command.c_str(), nullptr, nullptr, nullptr, account.c_str(), nullptr));
    if (!created) return Failed(error);
    // If this fails the new service stays registered; another WriteService call finds it and takes
    // the change path above.
    return ConfigureMore(created.get(), config, error);
  }

  bool StartServiceNow(const std::string& name, ServiceError& error) override {
    ScHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    if (!manager) return Failed(error);
    ScHandle service(OpenServiceW(manager.get(), Widen(name).c_str(), SERVICE_START));
    if (!service) return Failed(error);
    // A service already running counts as a failure here, with ERROR_SERVICE_ALREADY_RUNNING. True
    // does not yet mean that it has reported running.
    return StartServiceW(service.get(), 0, nullptr) ? true : Failed(error);
  }

  bool StopService(const std::string& name, std::chrono::seconds patience, ServiceError& error) override {
    ScHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    if (!manager) return Failed(error);
    ScHandle service(OpenServiceW(manager.get(), Widen(name).c_str(), SERVICE_STOP | SERVICE_QUERY_STATUS));
    if (!service) return Failed(error);
    SERVICE_STATUS_PROCESS status{};
    if (!QueryState(service.get(), status)) return Failed(error);
    if (status.dwCurrentState == SERVICE_STOPPED) return true;
    SERVICE_STATUS sent{};
    // A service already stopping is not told again. ERROR_SERVICE_NOT_ACTIVE means it stopped
    // between the query and the control, so the wait below settles it.
    if (status.dwCurrentState != SERVICE_STOP_PENDING && !ControlService(service.get(), SERVICE_CONTROL_STOP, &sent) &&
        GetLastError() != ERROR_SERVICE_NOT_ACTIVE)
      return Failed(error);
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (QueryState(service.get(), status) && status.dwCurrentState != SERVICE_STOPPED) {
      if (std::chrono::steady_clock::now() > deadline) {
        // Set by hand, because no system call has failed here.
        error = ERROR_SERVICE_REQUEST_TIMEOUT;
        return false;
      }
      std::this_thread::sleep_for(kStopPoll);
    }
    // The loop also ends when a query fails. The state is then the last one read, which was not
    // stopped, and the last error is still the query's.
    return status.dwCurrentState == SERVICE_STOPPED ? true : Failed(error);
  }

  bool DeleteService(const std::string& name, ServiceError& error) override {
    ScHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    if (!manager) return Failed(error);
    ScHandle service(OpenServiceW(manager.get(), Widen(name).c_str(), DELETE));
    if (!service) return Failed(error);
    // The :: picks the Win32 function; without it the name would find this method. A running
    // service is only marked for deletion and goes after it stops, so stop it first if it must be
    // gone.
    return ::DeleteService(service.get()) ? true : Failed(error);
  }

  std::vector<ListedService> ListServices(const std::string& prefix) override {
    std::vector<ListedService> listed;
    ScHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT | SC_MANAGER_ENUMERATE_SERVICE));
    // An empty list can therefore mean a failure as well as no match.
    if (!manager) return listed;
    std::vector<BYTE> buffer;
    DWORD needed = 0, count = 0, resume = 0;
    BOOL more = TRUE;
    while (more) {
      more = FALSE;
      // The first pass has an empty buffer, so it fails with ERROR_MORE_DATA and tells in needed
      // how many bytes are missing.
      const BOOL ok = EnumServicesStatusExW(manager.get(), SC_ENUM_PROCESS_INFO, SERVICE_WIN32, SERVICE_STATE_ALL,
                                            buffer.data(), static_cast<DWORD>(buffer.size()), &needed, &count,
                                            &resume, nullptr);
      // Any other error ends the listing with what was gathered so far.
      if (!ok && GetLastError() != ERROR_MORE_DATA) break;
      const auto* entries = reinterpret_cast<const ENUM_SERVICE_STATUS_PROCESSW*>(buffer.data());
      for (DWORD i = 0; i < count; ++i) {
        const std::string name = Narrow(entries[i].lpServiceName);
        // Matches at the start of the name only, and case counts. An empty prefix matches every
        // service.
        if (name.rfind(prefix, 0) != 0) continue;
        const auto& status = entries[i].ServiceStatusProcess;
        listed.push_back({name, StateOf(status.dwCurrentState), status.dwWin32ExitCode,
                          status.dwServiceSpecificExitCode});
      }
      if (!ok) {
        // Grown only after the entries were read, since they and their names lie in the buffer. If
        // 40000 bytes were missing at first, the second pass has 40000; should that fall short,
        // resume makes the next pass continue after the entries already listed.
        buffer.resize(buffer.size() + needed);
        more = TRUE;
      }
    }
    return listed;
  }

  bool AddEventSource(const std::string& source, const std::string& messageFile, ServiceError& error) override {
    HKEY key = nullptr;
    const std::wstring path = kEventSources + Widen(source);
    // Opens the key if it exists, so registering a source again overwrites its values.
    LSTATUS status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                                     nullptr);
    if (status == ERROR_SUCCESS) {
      const std::wstring file = Widen(messageFile);
      const DWORD types = EVENTLOG_ERROR_TYPE | EVENTLOG_WARNING_TYPE | EVENTLOG_INFORMATION_TYPE;
      // The size is in bytes and includes the terminating null: a path of 10 characters gives 22.
      status = RegSetValueExW(key, L"EventMessageFile", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(file.c_str()),
                              static_cast<DWORD>((file.size() + 1) * sizeof(wchar_t)));
      if (status == ERROR_SUCCESS)
        status = RegSetValueExW(key, L"TypesSupported", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&types),
                                sizeof(types));
      RegCloseKey(key);
    }
    // Registry calls return their code rather than setting the last error. On success this stores
    // 0.
    error = static_cast<ServiceError>(status);
    return status == ERROR_SUCCESS;
  }

  bool RemoveEventSource(const std::string& source) override {
    // False for any failure, lack of rights included, and the reason is not passed on.
    return RegDeleteKeyW(HKEY_LOCAL_MACHINE, (kEventSources + Widen(source)).c_str()) == ERROR_SUCCESS;
  }

  std::string ErrorText(ServiceError error) override {
    LPWSTR text = nullptr;
    // The system allocates the text, so it is freed with LocalFree below. Inserts are ignored
    // because some texts contain %1 and there are no arguments to fill it.
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, error, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    std::string message = length ? Narrow(std::wstring(text, length)) : "";
    LocalFree(text);
    // System texts end in a full stop and a line break. Without them the code can follow: error 5
    // reads "Access is denied (5)". A code with no text reads "system error" and its number.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.'))
      message.pop_back();
    return (message.empty() ? "system error" : message) + " (" + std::to_string(error) + ")";
  }
};

}  // namespace

std::unique_ptr<IServiceSystem> MakeServiceSystem() { return std::make_unique<WindowsServiceSystem>(); }

}  // namespace qx::cli
