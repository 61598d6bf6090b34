#pragma once
// The values the --mem and --crc options take, as indices of the page's combos.
#include <optional>
#include <string>

namespace qx::cli {

// "24K" ... "64K+192K" (any letter case) gives the Memory Size combo's index.
std::optional<int> MemIndexFromLabel(std::string label);
// "crc8" gives 0 and "crc32" 1, the indices of the CRC combo.
std::optional<int> CrcIndexFromName(const std::string& name);

}  // namespace qx::cli
