/*
 * Opens the board the global options select and, where wanted, builds a firmware page on it. The
 * session moves from the opened board into the page's struct. ApplyFirmwareOptions comes after
 * opening, so given options replace the page's own selection.
 */
#include "cli/FwBoardPage.h"

#include "image/MemorySizes.h"

namespace qx::cli {

std::unique_ptr<OpenedBoard> OpenSelectedBoard(const GlobalOptions& options) {
  auto board = std::make_unique<OpenedBoard>();
  board->session = Session::Create(options);
  if (!board->session || !board->session->OpenBoard(board->descriptor)) return nullptr;
  return board;
}

std::unique_ptr<FwBoardPage> OpenFwBoardPage(const GlobalOptions& options) {
  auto opened = OpenSelectedBoard(options);
  if (!opened) return nullptr;
  auto board = std::make_unique<FwBoardPage>();
  board->session = std::move(opened->session);
  board->page = std::make_unique<CFWUpdate>(board->session->Device(), board->view, board->session->Waits());
  // Set before OnDeviceOpened, which selects by chip code.
  board->page->m_wChipCode = opened->descriptor.bcdDevice;
  board->page->OnDeviceOpened();
  return board;
}

void ApplyFirmwareOptions(CFWUpdate& page, const FirmwareOptions& options) {
  // The index must lie within kMemorySizes.
  if (options.memIndex)
    page.OnCbnSelchangeMemSize(*options.memIndex, kMemorySizes[static_cast<std::size_t>(*options.memIndex)].label);
  if (options.crcIndex) page.OnCbnSelchangeCrc(*options.crcIndex);
  if (options.backup) page.OnCbnSelchangeBurnType(1);
}

}  // namespace qx::cli
