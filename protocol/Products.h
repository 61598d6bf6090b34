#pragma once
// What each product ID changes: the page flag it sets, whether the burn reads
// the checksum back, how the memory size and the fit check treat it, how long
// its version reply is and the name the status line gives it. The burn, the
// fit check (through the flags), the memory size, the read-backs and the
// device selection all read this one table: a new product is a new row.
#include <cstdint>
#include <span>

namespace qx {

enum class ProductFlag { None, Pid2207, Pid2404, Pid2202, Pid8846 };

struct ProductRules {
  std::uint16_t pid = 0;
  ProductFlag flag = ProductFlag::None;  // the page flag the burn sets for it
  bool flagOnOpening = false;            // the flag is already set when the board is opened
  bool verifiesCrc = false;              // the burn reads the checksum back and compares it
  bool memSizeFromImage = false;         // 64 KiB, or the whole 256 KiB flash for a larger image
  bool skipsChipSizeCheck = false;       // the chip code's size is not held against the selection
  bool secondCrc8ForLargeImages = false;  // large images get a CRC8 over the memory as well
  int versionReplyLength = 0;            // bytes of GET_FW_VERSION's reply; 0: 5 with a version marker, else 3
  const char* model = nullptr;           // the status line's name; null: "PID: xxxx"
};

inline constexpr ProductRules kProducts[] = {
    {.pid = 0x2207, .flag = ProductFlag::Pid2207, .memSizeFromImage = true, .skipsChipSizeCheck = true},
    {.pid = 0x2404, .flag = ProductFlag::Pid2404, .verifiesCrc = true, .secondCrc8ForLargeImages = true},
    {.pid = 0x2202, .flag = ProductFlag::Pid2202, .verifiesCrc = true, .versionReplyLength = 16},
    {.pid = 0x8846,
     .flag = ProductFlag::Pid8846,
     .flagOnOpening = true,
     .skipsChipSizeCheck = true,
     .model = "QX-M5"},
    {.pid = 0x250A, .versionReplyLength = 16},
};

// The row of `pid`; a product without one changes nothing.
constexpr ProductRules RulesOfProduct(std::uint16_t pid) {
  for (const auto& product : kProducts)
    if (product.pid == pid) return product;
  return ProductRules{.pid = pid};
}

}  // namespace qx
