#pragma once
// What the firmware page holds between the operator's steps: the image, the
// options, the product flags and the checksums. The burn functions read and
// write it; the page is made of it, and a burn works on a copy of its own.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qx {

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;

inline constexpr int kMemSizeIndex64K192K = 5;
// Unpadded images from this length on are "large" for product 0x2404's second CRC8.
inline constexpr int kLargeImageLength = 0x7FE0;

// What the last burn or read-back learnt from the chip and what the burn wrote,
// as values; the log shows the same figures to the operator.
struct FwReadings {
  std::string chipVersion;           // the version bytes as hex pairs ("01 02 03"), empty until read
  std::optional<DWORD> crcWritten;   // the checksum the burn's checksum record wrote
  std::optional<DWORD> crcReported;  // the chip's answer to GET_CRC, as "Read the Crc: " shows it
};

struct FwPageData {
  WORD m_wChipCode = 0x0100;
  std::shared_ptr<const std::vector<BYTE>> m_pImage;  // null until a file has been loaded
  std::string imagePath;  // the file m_pImage came from: what the page shows after a refused file
  int m_nImageLen = 0;
  int m_nMemSize = 0x8000;
  BYTE m_byCrc8 = 0;
  BYTE m_byCrc8Alt = 0;
  BYTE m_byCrcRead = 0;
  int m_nBurnType = 0;  // 0 Main, 1 Backup
  int m_bVerMarker = 0;
  int m_nCrcType = 0;  // 0 CRC8, 1 CRC32
  DWORD m_dwCrc32 = 0;
  DWORD m_dwCrc32Read = 0;
  BYTE m_bLargeImage = 0;
  BYTE m_bPid2207 = 0;
  BYTE m_bPid2404 = 0;
  BYTE m_bPid2202 = 0;
  BYTE m_bPid8846 = 0;
  int m_nPadRemainder = 0;
  BYTE m_bVerifyCrc = 0;
  FwReadings m_readings;  // cleared by each burn
  int m_nMemSizeSel = 1;  // selection of the Memory Size combo
  std::string m_strMemSize;
  int m_nBurnTypeSel = 0;
  int m_nCrcSel = 0;
};

}  // namespace qx
