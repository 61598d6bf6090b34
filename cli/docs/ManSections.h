#pragma once
// Pieces of qxprog's manual page, in roff, made from its command line.
#include <string>
#include <string_view>

namespace CLI {
class App;
}

namespace qx::cli::docs {

// Running text: safe from roff's control characters.
std::string RoffText(std::string_view text);
// What the user types (names, values, examples): its hyphens are minus signs.
std::string RoffLiteral(std::string_view text);

std::string ManSynopsis(const CLI::App& app);
// The program's own options, as tagged paragraphs.
std::string ManGlobalOptions(const CLI::App& app);
// One subsection per command: what it does, its arguments and options.
std::string ManCommands(const CLI::App& app);
std::string ManExitStatus();
std::string ManBoardExamples();
// The --json events, one tagged paragraph each.
std::string ManEvents();

}  // namespace qx::cli::docs
