#pragma once
// The whole command line as one CLI11 definition: the global options and every
// registered command. Help, and anything generated from the options, comes
// from here.
#include <CLI/CLI.hpp>
#include <memory>
#include <utility>
#include <vector>

#include "cli/Command.h"

namespace qx::cli {

struct CommandLine {
  CLI::App app{"qxprog: burns the flash of OSD chips through their USB device.", "qxprog"};
  GlobalOptions global;
  std::vector<std::pair<CLI::App*, CommandRun>> commands;
};

std::unique_ptr<CommandLine> DefineCommandLine();

// Parses argv and runs the chosen command; returns the exit status.
int RunCommandLine(CommandLine& line, int argc, char** argv);

}  // namespace qx::cli
