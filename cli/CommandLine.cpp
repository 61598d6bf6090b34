#include "cli/CommandLine.h"

#include <iostream>

#include "cli/TraceFile.h"
#include "emulator/BoardDescription.h"

namespace qx::cli {
namespace {

std::vector<CommandInfo>& Registry() {
  static std::vector<CommandInfo> commands;
  return commands;
}

constexpr const char* kBoardExamples =
    "An emulated board is described by comma-separated fields, for example:\n"
    "  pid=2404,bcd=021f,version=0102030405\n"
    "  pid=2404,bcd=021f,version=0102030405,serial=S,fail-after=N,stall=NAME,corrupt=ADDR\n"
    "Exit status: 0 success, 1 the work failed or was refused, 2 usage error.";

void DefineGlobalOptions(CommandLine& line) {
  CLI::App& app = line.app;
  app.add_option("--emulate", line.global.emulate, "use an emulated board instead of USB (repeatable)")
      ->type_name("SPEC")
      ->check([](const std::string& text) { return ParseBoardDescription(text).error; });
  app.add_option("--trace", line.global.trace, "record every control transfer and protocol wait to FILE")
      ->type_name("FILE");
  app.add_option("--device", line.global.devices,
                 "the board to use: list index, interface path, serial number or display name "
                 "(repeatable with --all)")
      ->type_name("SEL");
  app.add_option("--wait", line.global.waitSeconds, "wait up to SECONDS for a board to appear")
      ->type_name("SECONDS")
      ->check(CLI::Range(0.0, 86400.0));
}

}  // namespace

bool RegisterCommand(const CommandInfo& info) {
  Registry().push_back(info);
  return true;
}

const std::vector<CommandInfo>& Commands() { return Registry(); }

int UsageError(const std::string& command, const std::string& message) {
  std::cerr << "qxprog: " << message << "\nRun 'qxprog " << command << " --help' for its usage.\n";
  return kExitUsage;
}

std::unique_ptr<CommandLine> DefineCommandLine() {
  auto line = std::make_unique<CommandLine>();
  line->app.require_subcommand(1);
  // Global options may stand before or after the command name.
  line->app.fallthrough();
  line->app.footer(kBoardExamples);
  DefineGlobalOptions(*line);
  for (const auto& info : Registry()) {
    CLI::App* command = line->app.add_subcommand(info.name, info.summary);
    line->commands.emplace_back(command, info.define(*command));
  }
  return line;
}

int RunCommandLine(CommandLine& line, int argc, char** argv) {
  try {
    line.app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) return line.app.exit(e);
    const auto unknown = line.app.remaining();
    if (line.app.get_subcommands().empty() && !unknown.empty())
      std::cerr << "qxprog: unknown command \"" << unknown.front() << "\"\n";
    else
      std::cerr << "qxprog: " << e.what() << "\n";
    std::cerr << "Run 'qxprog --help' for the usage.\n";
    return kExitUsage;
  }
  for (auto& [command, run] : line.commands) {
    if (!command->parsed()) continue;
    auto& devices = line.global.devices;
    if (devices.size() > 1 && !(command->get_option_no_throw("--all") && command->count("--all")))
      return UsageError(command->get_name(), "--device is given more than once; only --all burns many boards");
    line.global.device = devices.empty() ? "" : devices.back();
    TraceFile trace(line.global.trace);
    line.global.traceFile = &trace;
    int status = run(line.global);
    line.global.traceFile = nullptr;
    if (!trace.Close() && status == kExitOk) status = kExitFailed;
    return status;
  }
  return kExitUsage;
}

}  // namespace qx::cli
