#include "cli/CommandLine.h"

#include <iostream>

#include "ProjectVersion.h"
#include "cli/HelpNotes.h"
#include "cli/TraceFile.h"
#include "emulator/BoardDescription.h"
#include "i18n/SystemLanguage.h"
#include "i18n/Translate.h"

namespace qx::cli {
namespace {

std::vector<CommandInfo>& Registry() {
  static std::vector<CommandInfo> commands;
  return commands;
}

std::string HelpFooter() {
  std::string text = "An emulated board is described by comma-separated fields, for example:\n";
  for (const char* example : kBoardExamples) text += std::string("  ") + example + "\n";
  text += "Exit status:";
  for (const auto& note : kExitStatusNotes)
    text += (note.status == kExitOk ? " " : ", ") + std::to_string(note.status) + " " + note.meaning;
  return text + ".";
}

void DefineGlobalOptions(CommandLine& line) {
  CLI::App& app = line.app;
  app.set_version_flag("--version", "qxprog " QX_PROJECT_VERSION, "print qxprog's version and exit");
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
  app.add_option("--lang", line.global.language,
                 "the language of message texts (the system's language decides without it)")
      ->type_name("LANG")
      ->check(CLI::IsMember(AvailableLanguages()));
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
  // CLI11 reads "/name" as an option on Windows; there it is a path, as everywhere.
  line->app.allow_windows_style_options(false);
  // Global options may stand before or after the command name.
  line->app.fallthrough();
  line->app.footer(HelpFooter());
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
  SetLanguage(line.global.language.empty() ? ChooseLanguage(SystemUiLanguage()) : line.global.language);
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
