#pragma once
// The values the --mem and --crc options take, as indices of the page's combos.
#include <optional>
#include <string>

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace qx::cli {

// "24K" ... "64K+192K" (any letter case) gives the Memory Size combo's index.
std::optional<int> MemIndexFromLabel(std::string label);
// "crc8" gives 0 and "crc32" 1, the indices of the CRC combo.
std::optional<int> CrcIndexFromName(const std::string& name);

// Declare --mem and --crc on a command, their choices checked by the parser;
// `index` receives the combo's index when the option is given.
CLI::Option* AddMemOption(CLI::App& command, std::optional<int>& index);
CLI::Option* AddCrcOption(CLI::App& command, std::optional<int>& index, const char* description);

}  // namespace qx::cli
