#include "cli/Session.h"

#include <chrono>
#include <iostream>
#include <thread>

#include "emulator/BoardSpec.h"

namespace qx::cli {

std::unique_ptr<Session> Session::Create(const GlobalOptions& options) {
  std::unique_ptr<Session> session(new Session(options));
  if (options.emulate.empty()) {
    std::cerr << "qxprog: USB access is not available in this build; use --emulate SPEC\n";
    return nullptr;
  }
  session->m_emulated = std::make_shared<EmulatedBackend>();
  for (const auto& text : options.emulate) {
    const auto parsed = ParseBoardSpec(text);
    if (!parsed.spec) {
      std::cerr << "qxprog: --emulate: " << parsed.error << "\n";
      return nullptr;
    }
    session->m_emulated->AddBoard(*parsed.spec);
  }
  session->m_device = std::make_unique<CWinUsbDevice>(session->m_emulated);
  if (!options.trace.empty()) {
    session->m_traceFile.open(options.trace, std::ios::out | std::ios::trunc);
    if (!session->m_traceFile) {
      std::cerr << "qxprog: cannot write the trace file " << options.trace << "\n";
      return nullptr;
    }
    session->m_trace = std::make_unique<TraceWriter>(session->m_traceFile);
    session->m_device->SetTraceSink(session->m_trace.get());
    session->m_waits.SetTraceSink(session->m_trace.get());
  }
  return session;
}

std::optional<int> Session::FindBoardIndex(std::string& error) const {
  const auto& devices = m_device->Devices();
  if (devices.empty()) {
    error = "USB BB device not found!";
    return std::nullopt;
  }
  if (m_options.device.empty()) return 0;
  for (std::size_t i = 0; i < devices.size(); ++i)
    if (m_options.device == std::to_string(i) || m_options.device == devices[i].devicePath ||
        m_options.device == devices[i].deviceName)
      return static_cast<int>(i);
  error = "no board matches --device " + m_options.device;
  return std::nullopt;
}

bool Session::OpenBoard(USB_DEVICE_DESCRIPTOR& descriptor) {
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::duration<double>(m_options.waitSeconds.value_or(0));
  std::string error;
  std::optional<int> index;
  while (true) {
    m_device->EnumerateDevices();
    index = FindBoardIndex(error);
    if (index || std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  if (!index) {
    std::cerr << "qxprog: " << error << "\n";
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
