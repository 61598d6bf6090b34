#pragma once
// For a mistyped command or option: the known name it most likely meant.
#include <optional>
#include <string>
#include <vector>

namespace qx {

// The name within a small edit distance of `typed` (the closest; the first of
// equals), or none when every name is too far off to be a likely typo.
std::optional<std::string> NearestName(const std::string& typed, const std::vector<std::string>& names);

}  // namespace qx
