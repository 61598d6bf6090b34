#pragma once
// The memory-size table of the Memory Size combo, in list order.
#include <array>
#include <optional>
#include <string>

namespace qx {

struct MemorySizeEntry {
  const char* label;
  int bytes;
  int chipCodeLowByte;  // the chip's size in KiB minus one
};

inline constexpr std::array<MemorySizeEntry, 6> kMemorySizes = {{
    {"24K", 0x6000, 0x17},
    {"32K", 0x8000, 0x1F},
    {"36K", 0x9000, 0x23},
    {"54K", 0xD800, 0x35},
    {"64K", 0x10000, 0x3F},
    {"64K+192K", 0x40000, 0xFF},
}};

inline constexpr int kDefaultMemSizeIndex = 1;

// The index whose chip-code byte matches; none when the chip states another size.
std::optional<int> MemSizeIndexForChipCode(int lowByte);
// The size a selection stands for: index 5 by its index, the others by their
// label's number (the text without its last character) times 1024.
int MemSizeForSelection(int index, const std::string& text);
// The chip's size in KiB as the selection states it (256 for "64K+192K").
int SelectedKiB(int index, const std::string& text);

}  // namespace qx
