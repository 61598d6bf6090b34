#pragma once
// The chip's flash over the whole 24-bit address space, held in 64 KiB sectors
// that exist only once written, so a board costs nothing until it is burnt.
#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace qx {

class SparseFlash {
 public:
  static constexpr std::uint32_t kSize = 1u << 24;
  static constexpr std::uint32_t kSectorSize = 0x10000;

  SparseFlash() : m_sectors(kSize / kSectorSize) {}

  // Programming only clears bits, as real flash does.
  void Program(std::uint32_t address, std::uint8_t value) {
    if (address >= kSize) return;
    Sector(address)[address % kSectorSize] &= value;
  }

  void Erase(std::uint32_t begin, std::uint32_t end) {
    for (std::uint32_t a = begin; a < end && a < kSize;) {
      const std::uint32_t sectorEnd = (a / kSectorSize + 1) * kSectorSize;
      const std::uint32_t stop = std::min(end, sectorEnd);
      auto& sector = m_sectors[a / kSectorSize];
      if (a % kSectorSize == 0 && stop == sectorEnd)
        sector.reset();
      else if (sector)
        std::fill(sector->begin() + a % kSectorSize, sector->begin() + (stop - 1) % kSectorSize + 1, 0xFF);
      a = stop;
    }
  }

  std::vector<std::uint8_t> Read(std::uint32_t address, std::uint32_t count) const {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(count);
    for (std::uint32_t a = address; a < address + count && a < kSize; ++a) {
      const auto& sector = m_sectors[a / kSectorSize];
      bytes.push_back(sector ? (*sector)[a % kSectorSize] : 0xFF);
    }
    return bytes;
  }

 private:
  using SectorBytes = std::array<std::uint8_t, kSectorSize>;

  SectorBytes& Sector(std::uint32_t address) {
    auto& sector = m_sectors[address / kSectorSize];
    if (!sector) {
      sector = std::make_unique<SectorBytes>();
      sector->fill(0xFF);
    }
    return *sector;
  }

  std::vector<std::unique_ptr<SectorBytes>> m_sectors;
};

}  // namespace qx
