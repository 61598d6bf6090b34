// qxprog: the programmer for scripts and production lines.
#include <iostream>

#include "cli/CommandLine.h"

int main(int argc, char** argv) {
  try {
    auto line = qx::cli::DefineCommandLine();
    return qx::cli::RunCommandLine(*line, argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "qxprog: " << e.what() << "\n";
    return qx::cli::kExitFailed;
  }
}
