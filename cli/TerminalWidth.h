#pragma once
// How many columns the terminal on standard output has, so that live rows
// stay one line each; 0 when it does not say (not a terminal).
#include <cstddef>
#include <string>

namespace qx::cli {

int TerminalColumns();

// `text` (UTF-8) cut to at most `columns` columns, whole characters only;
// the wide scripts (Chinese and the like) take two columns a character.
std::string FitToColumns(const std::string& text, int columns);

}  // namespace qx::cli
