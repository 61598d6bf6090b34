/*
 * Turns CLI11 option and command definitions into plain facts for the documentation generators.
 * ShownOptions picks the options to show and hands each to FactsOf, which asks CLI11 for names,
 * text and counts and leaves the type name to ReadValue. The order CLI11 gives is kept throughout.
 */
#include "cli/docs/OptionFacts.h"

#include <CLI/CLI.hpp>

namespace qx::cli::docs {
namespace {

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + 1)
    parts.push_back(text.substr(start, at - start));
  // Text without a separator, even an empty one, still gives one part, so front() in ReadValue has
  // something to read.
  parts.push_back(text.substr(start));
  return parts;
}

// CLI11 shows a value as "NAME:check:check", where a set check reads "{a,b,c}".
void ReadValue(const CLI::Option& option, OptionFacts& facts) {
  const auto parts = Split(option.get_type_name(), ':');
  // An argument already has its own name here from FactsOf, which must set it before this call.
  if (!facts.argument) facts.valueName = parts.front();
  for (std::size_t i = 1; i < parts.size(); ++i) {
    const std::string& check = parts[i];
    if (check.size() >= 2 && check.front() == '{' && check.back() == '}')
      facts.choices = Split(check.substr(1, check.size() - 2), ',');
    else
      facts.limits.push_back(check);
  }
}

OptionFacts FactsOf(const CLI::Option& option) {
  OptionFacts facts;
  facts.argument = !option.nonpositional();
  if (facts.argument) {
    facts.names.push_back(option.get_name());
    facts.valueName = option.get_name();
  }
  for (const auto& name : option.get_snames()) facts.names.push_back("-" + name);
  for (const auto& name : option.get_lnames()) facts.names.push_back("--" + name);
  // A flag takes no value, so its type size is 0 and its valueName stays empty.
  if (option.get_type_size_max() > 0) ReadValue(option, facts);
  facts.description = option.get_description();
  facts.required = option.get_required();
  facts.repeatable = option.get_expected_max() > 1;
  return facts;
}

}  // namespace

std::vector<OptionFacts> ShownOptions(const CLI::App& app) {
  std::vector<OptionFacts> shown;
  for (const CLI::Option* option : app.get_options()) {
    const bool hidden = option->get_group().empty();
    // Only a subcommand has a parent, so the program's own help option stays in.
    const bool commandHelp = app.get_parent() != nullptr && option == app.get_help_ptr();
    if (!hidden && !commandHelp) shown.push_back(FactsOf(*option));
  }
  return shown;
}

std::vector<const CLI::App*> CommandsOf(const CLI::App& app) {
  // A command without a group is hidden, as in --help (what a service runs).
  return app.get_subcommands([](const CLI::App* command) { return !command->get_group().empty(); });
}

}  // namespace qx::cli::docs
