/*
 * Gathers the commands that register themselves during static initialisation, builds one parser
 * from them and runs the one chosen. DefineCommandLine therefore has to be called after static
 * initialisation, and its result is passed to RunCommandLine. Parsing fills the global options and
 * each command's own bound values; the matching function then gets the global options and returns
 * the exit status. Parse errors are reworded here to suggest a near name.
 */
#include "cli/CommandLine.h"

#include <iostream>

#include "ProjectVersion.h"
#include "cli/HelpNotes.h"
#include "common/NearestName.h"
#include "cli/TraceFile.h"
#include "emulator/BoardDescription.h"
#include "production/BoardRecord.h"
#include "i18n/SystemLanguage.h"
#include "i18n/Translate.h"

namespace qx::cli {
namespace {

// A local static is constructed on first use, so registration works in whatever order the files'
// initialisers run.
std::vector<CommandInfo>& Registry() {
  static std::vector<CommandInfo> commands;
  return commands;
}

std::string HelpFooter() {
  std::string text = "An emulated board is described by comma-separated fields, for example:\n";
  for (const char* example : kBoardExamples) text += std::string("  ") + example + "\n";
  text += "Records (--records FILE), one JSON object a line, with the keys: " + RecordKeysText() + ".\n";
  text += "Events (--json), one JSON object a line:";
  for (const char* name : kEventNames) text += std::string(" ") + name;
  text += ".\nA station for a line, in ports 3 and 4 of hub 1:\n  " + std::string(kStationExample) + "\n";
  text += "Exit status:";
  // The separator depends on the status, not the position, so success must stay the first note:
  // "Exit status: 0 success, 1 ...".
  for (const auto& note : kExitStatusNotes)
    text += (note.status == kExitOk ? " " : ", ") + std::to_string(note.status) + " " + note.meaning;
  return text + ".";
}

// The parser keeps references into line.global, so the CommandLine must stay at its address from
// here on.
void DefineGlobalOptions(CommandLine& line) {
  CLI::App& app = line.app;
  app.set_version_flag("--version", "qxprog " QX_PROJECT_VERSION, "print qxprog's version and exit");
  app.add_option("--emulate", line.global.emulate, "use an emulated board instead of USB (repeatable)")
      ->type_name("SPEC")
      ->allow_extra_args(false)  // one description per --emulate: a mistyped command after it is no board
      ->check([](const std::string& text) { return ParseBoardDescription(text).error; });
  app.add_option("--trace", line.global.trace, "record every control transfer and protocol wait to FILE")
      ->type_name("FILE");
  app.add_option("--device", line.global.devices,
                 "the board to use: list index, interface path, serial number or display name "
                 "(repeatable with --all)")
      ->type_name("SEL")
      ->allow_extra_args(false);
  app.add_option("--wait", line.global.waitSeconds, "wait up to SECONDS for a board to appear")
      ->type_name("SECONDS")
      ->check(CLI::Range(0.0, 86400.0));
  app.add_option("--lang", line.global.language,
                 "the language of message texts (the system's language decides without it)")
      ->type_name("LANG")
      ->check(CLI::IsMember(AvailableLanguages()));
}

// CLI11 gives long names without dashes; they are put back to compare with what was typed. Short
// names are left out.
std::vector<std::string> OptionNames(const CLI::App& app) {
  std::vector<std::string> names;
  for (const CLI::Option* option : app.get_options())
    for (const auto& name : option->get_lnames()) names.push_back("--" + name);
  return names;
}

// Names what the parser could not place: an unknown command or option, with
// the known one it most likely meant.
void ReportParseError(CommandLine& line, const CLI::ParseError& error) {
  CLI::App* command = line.app.get_subcommands().empty() ? nullptr : line.app.get_subcommands().front();
  const auto unknown = line.app.remaining(true);
  // Nothing is left over when, for example, a required option is missing or a check failed; the
  // library's own message then says it.
  if (unknown.empty()) {
    std::cerr << "qxprog: " << error.what() << "\n";
    return;
  }
  const std::string& word = unknown.front();
  std::vector<std::string> names;
  std::string what;
  if (word.starts_with("-")) {
    what = "option";
    names = OptionNames(line.app);
    if (command)
      for (auto& name : OptionNames(*command)) names.push_back(std::move(name));
  } else if (!command) {
    what = "command";
    for (const auto& info : Registry()) names.emplace_back(info.name);
  } else {
    std::cerr << "qxprog: " << command->get_name() << ": unexpected argument \"" << word << "\"\n";
    return;
  }
  // A value joined with '=' is cut off before comparing: "--cuont=5" is looked up as "--cuont".
  const std::string typed = word.substr(0, word.find('='));
  std::cerr << "qxprog: unknown " << what << " \"" << typed << "\"";
  if (const auto nearest = NearestName(typed, names)) std::cerr << " (did you mean " << *nearest << "?)";
  std::cerr << "\n";
}

}  // namespace

// Takes the keys from a default record, so the help follows RecordObject; a key it omitted for
// default values would be missing here.
std::string RecordKeysText() {
  const auto record = RecordObject(BoardRecord{});
  std::string text;
  for (const auto& [key, value] : record.items()) text += (text.empty() ? "" : ", ") + key;
  return text;
}

// Returns a value so that the call can initialise a namespace-scope constant.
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
  // Subcommands copy settings such as fallthrough from their parent when they are created, so
  // those settings have to come before this loop.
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
    // --help and --version also arrive as exceptions, with the success code; exit prints their
    // text.
    if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) return line.app.exit(e);
    ReportParseError(line, e);
    std::cerr << "Run 'qxprog --help' for the usage.\n";
    return kExitUsage;
  }
  SetLanguage(line.global.language.empty() ? ChooseLanguage(SystemUiLanguage()) : line.global.language);
  for (auto& [command, run] : line.commands) {
    if (!command->parsed()) continue;
    auto& devices = line.global.devices;
    // The lookup that does not throw comes first, since count throws for a command that has no
    // --all. Two --device options pass only if the command has --all and it was given.
    if (devices.size() > 1 && !(command->get_option_no_throw("--all") && command->count("--all")))
      return UsageError(command->get_name(), "--device is given more than once; only --all burns many boards");
    // With several devices this is the last one given; the full list stays in devices.
    line.global.device = devices.empty() ? "" : devices.back();
    TraceFile trace(line.global.trace);
    line.global.traceFile = &trace;
    int status = run(line.global);
    // The trace is local to this block, so the pointer must not outlive it.
    line.global.traceFile = nullptr;
    // Close runs whatever the status. Its failure turns 0 into 1 but leaves another status, such
    // as 2, as it was.
    if (!trace.Close() && status == kExitOk) status = kExitFailed;
    return status;
  }
  return kExitUsage;
}

}  // namespace qx::cli
