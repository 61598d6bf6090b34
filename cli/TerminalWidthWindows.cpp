/*
 * Measures the visible console window, not its scroll buffer; a failed query gives 0.
 */
#include <windows.h>

#include "cli/TerminalWidth.h"

namespace qx::cli {

int TerminalColumns() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info)) return 0;
  // Both edges are inclusive: 0 to 79 is 80 columns.
  return info.srWindow.Right - info.srWindow.Left + 1;
}

}  // namespace qx::cli
