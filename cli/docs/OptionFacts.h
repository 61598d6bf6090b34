#pragma once
// What the manual page and the shell completion need to know of an option or
// an argument, read from its CLI11 definition.
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace qx::cli::docs {

struct OptionFacts {
  std::vector<std::string> names;    // "-h", "--help"; an argument: its name ("FILE")
  std::string valueName;             // "SIZE", an argument's name; empty for a flag
  std::vector<std::string> choices;  // the values a set check allows
  std::vector<std::string> limits;   // what other checks say of the value ("FLOAT in [0 - 86400]")
  std::string description;
  bool argument = false;  // positional
  bool required = false;
  bool repeatable = false;
};

// The options and arguments `app` shows in its --help, in the order declared.
// A command's own -h,--help is left out: it is the program's --help.
std::vector<OptionFacts> ShownOptions(const CLI::App& app);

// The program's commands, in the order they were registered.
std::vector<const CLI::App*> CommandsOf(const CLI::App& app);

}  // namespace qx::cli::docs
