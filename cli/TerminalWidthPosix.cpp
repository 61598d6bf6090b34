/*
 * Asks the terminal driver for its column count; a failed ioctl gives 0.
 */
#include <sys/ioctl.h>
#include <unistd.h>

#include "cli/TerminalWidth.h"

namespace qx::cli {

int TerminalColumns() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

}  // namespace qx::cli
