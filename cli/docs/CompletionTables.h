#pragma once
// The tables the bash completion of qxprog works from, made from its command
// line: commands, options, and what each option's value completes to.
#include <string>

namespace CLI {
class App;
}

namespace qx::cli::docs {

// Bash assignments of _qxprog_commands, _qxprog_options, _qxprog_values and
// _qxprog_arguments; the program's own level is keyed by its name.
std::string CompletionTables(const CLI::App& app);

}  // namespace qx::cli::docs
