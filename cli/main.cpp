// qxprog: the programmer for scripts and production lines.
#include <iostream>

#include "cli/CommandLine.h"
#include "cli/ProcessStart.h"

int main(int argc, char** argv) {
  try {
    qx::cli::PrepareTerminal();
    auto arguments = qx::cli::Utf8Arguments(argc, argv);
    std::vector<char*> pointers;
    for (auto& argument : arguments) pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    auto line = qx::cli::DefineCommandLine();
    return qx::cli::RunCommandLine(*line, static_cast<int>(arguments.size()), pointers.data());
  } catch (const std::exception& e) {
    std::cerr << "qxprog: " << e.what() << "\n";
    return qx::cli::kExitFailed;
  }
}
