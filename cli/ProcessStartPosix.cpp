#include "cli/ProcessStart.h"

namespace qx::cli {

// The arguments are the bytes the shell gave; the terminal takes UTF-8 as it is.
std::vector<std::string> Utf8Arguments(int argc, char** argv) { return {argv, argv + argc}; }

void PrepareTerminal() {}

}  // namespace qx::cli
