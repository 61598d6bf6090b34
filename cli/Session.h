#pragma once
// What every device command needs: the backend (emulated boards or USB), the
// one connection, the trace and the protocol waits.
#include <memory>
#include <optional>
#include <string>

#include "cli/Command.h"
#include "programming/Waits.h"
#include "usb/BoardChoice.h"
#include "usb/CWinUsbDevice.h"
#include "usb/backends/EmulatedBackend.h"

namespace qx::cli {

class Session {
 public:
  // Builds the backend and opens the trace; on failure prints why and returns null.
  static std::unique_ptr<Session> Create(const GlobalOptions& options);

  // Opens the board the options select (waiting for one when asked); fills the
  // descriptor. Prints why on failure.
  bool OpenBoard(USB_DEVICE_DESCRIPTOR& descriptor);

  // The boards present, waiting up to --wait for one that --device names (any
  // board without --device); `index` is the chosen one, or empty with `error`.
  std::vector<BoardListing> FindBoards(std::optional<int>& index, std::string& error);
  // One line naming present boards this user may not open, with the fix; empty when none.
  std::string PermissionProblem();

  CWinUsbDevice& Device() { return *m_device; }
  IUsbBackend& Backend() { return *m_backend; }
  std::shared_ptr<IUsbBackend> BackendPtr() const { return m_backend; }
  CWaits& Waits() { return m_waits; }
  EmulatedBackend* Emulated() { return m_emulated.get(); }

 private:
  explicit Session(const GlobalOptions& options) : m_options(options) {}

  GlobalOptions m_options;
  std::shared_ptr<EmulatedBackend> m_emulated;
  std::shared_ptr<IUsbBackend> m_backend;
  std::unique_ptr<CWinUsbDevice> m_device;
  CWaits m_waits;
};

}  // namespace qx::cli
