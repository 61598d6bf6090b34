#include "cli/FwBoardPage.h"

namespace qx::cli {

std::unique_ptr<FwBoardPage> OpenFwBoardPage(const GlobalOptions& options) {
  auto board = std::make_unique<FwBoardPage>();
  board->session = Session::Create(options);
  if (!board->session) return nullptr;
  USB_DEVICE_DESCRIPTOR descriptor;
  if (!board->session->OpenBoard(descriptor)) return nullptr;
  board->page = std::make_unique<CFWUpdate>(board->session->Device(), board->view, board->session->Waits());
  board->page->m_wChipCode = descriptor.bcdDevice;
  board->page->OnDeviceOpened();
  return board;
}

std::optional<int> CrcIndexFromName(const std::string& name) {
  if (name == "crc8") return 0;
  if (name == "crc32") return 1;
  return std::nullopt;
}

}  // namespace qx::cli
