/*
 * Creates the session, then lets it open the board and fill the descriptor; either failure gives
 * null.
 */
#include "cli/OpenedBoard.h"

namespace qx::cli {

std::unique_ptr<OpenedBoard> OpenSelectedBoard(const GlobalOptions& options) {
  auto board = std::make_unique<OpenedBoard>();
  board->session = Session::Create(options);
  if (!board->session || !board->session->OpenBoard(board->descriptor)) return nullptr;
  return board;
}

}  // namespace qx::cli
