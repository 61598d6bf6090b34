/*
 * Converts a memory size between chip-code byte, list index, label and byte count.
 */
#include "image/MemorySizes.h"

#include <cstdlib>

namespace qx {
namespace {

constexpr int kIndex64K192K = 5;

int LabelNumber(const std::string& text) {
  // "36K" becomes "36"; empty text is caught first because size() - 1 would wrap.
  return text.empty() ? 0 : std::atoi(text.substr(0, text.size() - 1).c_str());
}

}  // namespace

std::optional<int> MemSizeIndexForChipCode(int lowByte) {
  for (std::size_t i = 0; i < kMemorySizes.size(); ++i)
    if (kMemorySizes[i].chipCodeLowByte == lowByte) return static_cast<int>(i);
  return std::nullopt;
}

int MemSizeForSelection(int index, const std::string& text) {
  // By its label, "64K+192K" would count as 64.
  return index == kIndex64K192K ? 0x40000 : LabelNumber(text) << 10;
}

int SelectedKiB(int index, const std::string& text) { return index == kIndex64K192K ? 256 : LabelNumber(text); }

}  // namespace qx
