#pragma once
// What the process takes from its platform before the command line is read:
// the arguments as UTF-8 (the text every path and name is kept in), and a
// terminal that shows UTF-8 and the progress bar's control sequences.
#include <string>
#include <vector>

namespace qx::cli {

std::vector<std::string> Utf8Arguments(int argc, char** argv);
void PrepareTerminal();

}  // namespace qx::cli
