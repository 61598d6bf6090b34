/*
 * Builds the one connection a command works through and picks the board it talks to. Create
 * chooses either emulated boards or the native backend, hands it to the device object and joins
 * the trace, so a non-null session has both backend and device. OpenBoard then relies on
 * FindBoards to scan until a board matches or the wait ends.
 */
#include "cli/Session.h"

#include <chrono>
#include <iostream>
#include <thread>

#include "cli/TraceFile.h"
#include "emulator/BoardDescription.h"
#include "usb/backends/NativeBackend.h"
#include "usb/PermissionHint.h"

namespace qx::cli {

std::unique_ptr<Session> Session::Create(const GlobalOptions& options) {
  std::unique_ptr<Session> session(new Session(options));
  if (options.emulate.empty()) {
    std::string error;
    session->m_backend = CreateNativeBackend(error);
    if (!session->m_backend) {
      std::cerr << "qxprog: " << error << "\n";
      return nullptr;
    }
  } else {
    // Both pointers share one object; m_emulated stays null with native USB, which is how later
    // code tells the two apart.
    session->m_emulated = std::make_shared<EmulatedBackend>();
    session->m_backend = session->m_emulated;
  }
  std::vector<BoardDescription> boards;
  for (const auto& text : options.emulate) {
    const auto parsed = ParseBoardDescription(text);
    if (!parsed.spec) {
      std::cerr << "qxprog: --emulate: " << parsed.error << "\n";
      return nullptr;
    }
    boards.push_back(*parsed.spec);
  }
  if (session->m_emulated) session->m_emulated->Plan(std::move(boards));
  session->m_device = std::make_unique<CWinUsbDevice>(session->m_backend);
  session->m_device->SetMessageBox([](const std::string& text) { std::cerr << "qxprog: " << text << "\n"; });
  if (!options.trace.empty() && options.traceFile) {
    // A trace that was asked for but has no sink ends the setup, rather than running untraced.
    ITraceSink* trace = options.traceFile->Sink();
    if (!trace) return nullptr;
    session->m_device->SetTraceSink(trace);
    session->m_waits.SetTraceSink(trace);
  }
  return session;
}

std::vector<BoardListing> Session::FindBoards(std::optional<int>& index, std::string& error) {
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::duration<double>(m_options.waitSeconds);
  while (true) {
    m_device->EnumerateDevices();
    auto boards = ListBoards(*m_device);
    index = ChooseBoard(boards, m_options.device, error);
    // The deadline is tested after a scan, so a wait of 0 still scans once. With 0.5 s and quick
    // scans, they fall near 0, 200, 400 and 600 ms.
    if (index || std::chrono::steady_clock::now() >= deadline) return boards;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
}

std::string Session::PermissionProblem() { return PermissionHint(*m_backend); }

bool Session::OpenBoard(USB_DEVICE_DESCRIPTOR& descriptor) {
  std::string error;
  std::optional<int> index;
  FindBoards(index, error);
  if (!index) {
    std::cerr << "qxprog: " << error << "\n";
    if (const auto hint = PermissionProblem(); !hint.empty()) std::cerr << "qxprog: " << hint << "\n";
    return false;
  }
  if (!m_device->SelectDevice(*index) || !m_device->GetDeviceDescriptor(&descriptor)) {
    std::cerr << "qxprog: The USB BB device is DISCONNECTED\n";
    return false;
  }
  m_device->GetVidPid(&m_device->m_wVid, &m_device->m_wPid);
  return true;
}

}  // namespace qx::cli
