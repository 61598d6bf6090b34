/*
 * Writes three bash associative arrays and a command list from the parsed command line.
 * CompletionTables() calls AddLevel() for the program itself and then for each command, and each
 * call appends its entries to the shared Tables. Commands nested in a command get no key of their
 * own: their options are folded into the parent's entry.
 */
#include "cli/docs/CompletionTables.h"

#include <CLI/CLI.hpp>
#include <algorithm>

#include "cli/docs/OptionFacts.h"

namespace qx::cli::docs {
namespace {

// Inside single quotes bash takes all but the quote itself literally, so that one closes the
// string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string Words(const std::vector<std::string>& words) {
  std::string joined;
  for (const auto& word : words) joined += (joined.empty() ? "" : " ") + word;
  return joined;
}

// What a value completes to: its choices, or @file, @dir, @device, @location, @text (nothing).
// The completion offers the same for all of a command's arguments.
std::string ValueKind(const OptionFacts& option) {
  // Fixed choices win over the rest, even for an argument.
  if (!option.choices.empty()) return Words(option.choices);
  if (option.argument || option.valueName == "FILE") return "@file";  // every argument is a path
  if (option.valueName == "DIR") return "@dir";
  if (option.valueName == "SEL") return "@device";
  if (option.valueName == "LOCATION") return "@location";
  return "@text";
}

struct Tables {
  std::string options, values, arguments;
};

void AddLevel(const std::string& key, const CLI::App& level, Tables& tables) {
  std::vector<std::string> names;
  bool firstArgument = true;
  // A command of commands (job, service) offers their names where its
  // arguments go, and the options of every one of them.
  std::vector<const CLI::App*> parts = {&level};
  std::vector<std::string> subcommands;
  // The program's own level has no parent and skips this; its commands go into _qxprog_commands
  // instead.
  if (level.get_parent())
    for (const CLI::App* sub : CommandsOf(level)) {
      parts.push_back(sub);
      subcommands.push_back(sub->get_name());
    }
  if (!subcommands.empty()) {
    tables.arguments += "  [" + Quoted(key) + "]=" + Quoted(Words(subcommands)) + "\n";
    // The key is now taken. A second entry for it would replace the subcommand names, as bash
    // keeps the last value given for a key.
    firstArgument = false;
  }
  for (const CLI::App* part : parts)
    for (const auto& option : ShownOptions(*part)) {
      if (option.argument) {
        // Only the first argument sets the kind, again to keep one entry per key.
        if (firstArgument) tables.arguments += "  [" + Quoted(key) + "]=" + Quoted(ValueKind(option)) + "\n";
        firstArgument = false;
        continue;
      }
      // Short names are left out, and a long name shared by several subcommands is listed once.
      for (const auto& name : option.names)
        if (name.starts_with("--") && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
      // The key is the level, a space and the option's last name. A flag takes no value and gets
      // no entry.
      if (!option.valueName.empty())
        tables.values += "  [" + Quoted(key + " " + option.names.back()) + "]=" + Quoted(ValueKind(option)) + "\n";
    }
  tables.options += "  [" + Quoted(key) + "]=" + Quoted(Words(names)) + "\n";
}

}  // namespace

std::string CompletionTables(const CLI::App& app) {
  Tables tables;
  std::vector<std::string> commands;
  AddLevel(app.get_name(), app, tables);
  for (const CLI::App* command : CommandsOf(app)) {
    commands.push_back(command->get_name());
    AddLevel(command->get_name(), *command, tables);
  }
  // With -g the arrays are global even when the script is sourced inside a function.
  return "_qxprog_commands=" + Quoted(Words(commands)) + "\n" +
         "declare -gA _qxprog_options=(\n" + tables.options + ")\n" +
         "declare -gA _qxprog_values=(\n" + tables.values + ")\n" +
         "declare -gA _qxprog_arguments=(\n" + tables.arguments + ")";
}

}  // namespace qx::cli::docs
