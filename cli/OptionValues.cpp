#include "cli/OptionValues.h"

#include <algorithm>
#include <cctype>

#include "image/MemorySizes.h"

namespace qx::cli {

std::optional<int> MemIndexFromLabel(std::string label) {
  std::transform(label.begin(), label.end(), label.begin(), [](unsigned char c) { return std::toupper(c); });
  for (std::size_t i = 0; i < kMemorySizes.size(); ++i)
    if (label == kMemorySizes[i].label) return static_cast<int>(i);
  return std::nullopt;
}

std::optional<int> CrcIndexFromName(const std::string& name) {
  if (name == "crc8") return 0;
  if (name == "crc32") return 1;
  return std::nullopt;
}

}  // namespace qx::cli
