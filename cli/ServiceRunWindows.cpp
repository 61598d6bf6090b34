// qxprog service run: the station's service process. The Service Control
// Manager starts it; it runs what `qxprog station --job ... --records ...`
// runs, takes the stop and the system's shutdown as the station takes SIGTERM
// on Linux, and writes what the station says to the event log.
#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <streambuf>
#include <thread>

#include "cli/ProductionRun.h"
#include "cli/ServicePlaces.h"
#include "cli/StationService.h"
#include "cli/StopSignals.h"
#include "platform/WideText.h"

namespace qx::cli {
namespace {

// The event id of every message: qxprog.exe's message table gives it the text "%1".
constexpr DWORD kMessageEventId = 1;
constexpr DWORD kStartHintMs = 30'000;
// While running burns finish, the stop's progress is reported this often, each
// report promising the next.
constexpr auto kStopTick = std::chrono::seconds(5);
constexpr DWORD kStopHintMs = 15'000;

// Each line written to it becomes one event of the station's source.
class EventLogLines : public std::streambuf {
 public:
  EventLogLines(HANDLE source, WORD type) : m_source(source), m_type(type) {}
  ~EventLogLines() override { Emit(); }

 protected:
  int overflow(int c) override {
    if (c == traits_type::eof()) return traits_type::not_eof(c);
    std::lock_guard lock(m_mutex);
    if (c == '\n')
      EmitLocked();
    else
      m_line += static_cast<char>(c);
    return c;
  }
  std::streamsize xsputn(const char* text, std::streamsize count) override {
    for (std::streamsize i = 0; i < count; ++i) overflow(static_cast<unsigned char>(text[i]));
    return count;
  }

 private:
  void Emit() {
    std::lock_guard lock(m_mutex);
    EmitLocked();
  }
  void EmitLocked() {
    if (m_line.empty()) return;
    const std::wstring text = Widen(m_line);
    LPCWSTR strings[] = {text.c_str()};
    ReportEventW(m_source, m_type, 0, kMessageEventId, nullptr, 1, 0, strings, nullptr);
    m_line.clear();
  }

  HANDLE m_source;
  WORD m_type;
  std::mutex m_mutex;
  std::string m_line;
};

// Standard output and error into the event log while it lives (a service has
// neither), as journald takes a Linux unit's.
class OutputToEventLog {
 public:
  explicit OutputToEventLog(const std::string& source)
      : m_source(RegisterEventSourceW(nullptr, Widen(source).c_str())),
        m_out(m_source, EVENTLOG_INFORMATION_TYPE),
        m_err(m_source, EVENTLOG_WARNING_TYPE) {
    if (!m_source) return;
    m_oldOut = std::cout.rdbuf(&m_out);
    m_oldErr = std::cerr.rdbuf(&m_err);
    std::cout.clear();
    std::cerr.clear();
  }
  ~OutputToEventLog() {
    if (!m_source) return;
    std::cout.flush();
    std::cout.rdbuf(m_oldOut);
    std::cerr.rdbuf(m_oldErr);
    DeregisterEventSource(m_source);
  }
  OutputToEventLog(const OutputToEventLog&) = delete;
  OutputToEventLog& operator=(const OutputToEventLog&) = delete;

 private:
  HANDLE m_source;
  EventLogLines m_out, m_err;
  std::streambuf* m_oldOut = nullptr;
  std::streambuf* m_oldErr = nullptr;
};

// The one service of this process and what the system knows of it.
struct ServiceProcess {
  std::wstring name;
  ProductionArgs args;
  GlobalOptions global;
  SERVICE_STATUS_HANDLE handle = nullptr;
  std::mutex mutex;  // guards status and the stop's progress
  SERVICE_STATUS status{};
  bool stopping = false;
  bool stopped = false;
  std::condition_variable stateChanged;
  std::thread stopProgress;
};

ServiceProcess g_service;

void Report(DWORD state, DWORD waitHint, DWORD exitStatus = 0) {
  std::lock_guard lock(g_service.mutex);
  // Nothing may follow the stopped state: the system may have let the service go.
  if (g_service.stopped && state != SERVICE_STOPPED) return;
  SERVICE_STATUS& status = g_service.status;
  status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  const bool pending = state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING;
  status.dwCheckPoint = pending && status.dwCurrentState == state ? status.dwCheckPoint + 1 : (pending ? 1 : 0);
  status.dwCurrentState = state;
  status.dwWaitHint = waitHint;
  status.dwControlsAccepted =
      state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_PRESHUTDOWN | SERVICE_ACCEPT_SHUTDOWN : 0;
  status.dwWin32ExitCode = exitStatus == 0 ? NO_ERROR : ERROR_SERVICE_SPECIFIC_ERROR;
  status.dwServiceSpecificExitCode = exitStatus;
  SetServiceStatus(g_service.handle, &status);
}

// Until the run has ended, the system hears that the stop goes on.
void ReportStopProgress() {
  std::unique_lock lock(g_service.mutex);
  while (!g_service.stateChanged.wait_for(lock, kStopTick, [] { return g_service.stopped; })) {
    lock.unlock();
    Report(SERVICE_STOP_PENDING, kStopHintMs);
    lock.lock();
  }
}

// SIGTERM's meaning: no new board, the running burns finish, each with its record.
void BeginStop() {
  {
    std::lock_guard lock(g_service.mutex);
    if (g_service.stopping || g_service.stopped) return;
    g_service.stopping = true;
  }
  Report(SERVICE_STOP_PENDING, kStopHintMs);
  RequestStop();
  std::lock_guard lock(g_service.mutex);
  // Started, and taken by the run's end, under the lock: the run may end meanwhile.
  if (!g_service.stopped) g_service.stopProgress = std::thread(ReportStopProgress);
}

// Runs on the dispatcher's thread (the process's main thread); must return at once.
DWORD WINAPI Control(DWORD control, DWORD, LPVOID, LPVOID) {
  switch (control) {
    case SERVICE_CONTROL_STOP:
    case SERVICE_CONTROL_PRESHUTDOWN:
    case SERVICE_CONTROL_SHUTDOWN:
      BeginStop();
      return NO_ERROR;
    case SERVICE_CONTROL_INTERROGATE:
      return NO_ERROR;
    default:
      return ERROR_CALL_NOT_IMPLEMENTED;
  }
}

void WINAPI ServiceMain(DWORD, LPWSTR*) {
  g_service.handle = RegisterServiceCtrlHandlerExW(g_service.name.c_str(), Control, nullptr);
  if (!g_service.handle) return;
  Report(SERVICE_START_PENDING, kStartHintMs);
  int status = kExitFailed;
  {
    OutputToEventLog log(Narrow(g_service.name));
    Report(SERVICE_RUNNING, 0);
    // A refused job, a usage error or refused credentials end the run with
    // its status, which the service reports as its own exit code.
    status = RunProduction(g_service.args, g_service.global);
  }
  std::thread stopProgress;
  {
    std::lock_guard lock(g_service.mutex);
    g_service.stopped = true;
    stopProgress = std::move(g_service.stopProgress);
  }
  g_service.stateChanged.notify_all();
  if (stopProgress.joinable()) stopProgress.join();
  Report(SERVICE_STOPPED, 0, static_cast<DWORD>(status));
}

}  // namespace

int RunStationService(const std::string& station, const GlobalOptions& global) {
  auto system = MakeServiceSystem();
  const ServicePlaces places(*system);
  g_service.name = Widen(ServiceName(station));
  g_service.args.jobFile = places.JobPath(station);
  g_service.args.records = places.RecordsPath(station);
  g_service.args.station = true;
  g_service.args.stationName = station;
  g_service.global = global;
  SERVICE_TABLE_ENTRYW table[] = {{g_service.name.data(), ServiceMain}, {nullptr, nullptr}};
  if (StartServiceCtrlDispatcherW(table)) return kExitOk;
  if (GetLastError() == ERROR_FAILED_SERVICE_CONTROLLER_CONNECT)
    return UsageError("service", "service run is what the station's service runs, started by Windows; from a "
                                 "prompt, run qxprog station --job " + places.JobPath(station));
  std::cerr << "qxprog: service run: " << system->ErrorText(GetLastError()) << "\n";
  return kExitFailed;
}

}  // namespace qx::cli
