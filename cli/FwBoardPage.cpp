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

}  // namespace qx::cli
