// Checking the image against the memory size and preparing its checksum over
// the memory as the chip will hold it.
#include <algorithm>
#include <cstring>
#include <vector>

#include "programming/Checksums.h"
#include "programming/FwFitCheck.h"
#include "i18n/Translate.h"

namespace qx {
namespace {

constexpr int k64K = 0x10000;

// `size` bytes of unwritten memory with the start of the image placed over it.
std::vector<BYTE> MemoryImage(const BYTE* image, int length, int size) {
  std::vector<BYTE> memory(static_cast<std::size_t>(size), 0xFF);
  if (length > 0) std::memcpy(memory.data(), image, static_cast<std::size_t>(std::min(length, size)));
  return memory;
}

}  // namespace

BOOL CheckImageFit(FwBurnContext& ctx, FwPageData& data, const BYTE* image, int length) {
  if (data.m_bPid2202) {
    if (length < 4) {
      ctx.MessageBox(Tr("CFWUpdate", "Please select a file"));
      return 0;
    }
    data.m_dwCrc32 = DWORD(image[length - 4]) | DWORD(image[length - 3]) << 8 | DWORD(image[length - 2]) << 16 |
                DWORD(image[length - 1]) << 24;
    return 1;
  }
  if (data.m_bPid2207) {
    // This product's memory size follows the image; the burn refuses images
    // larger than its flash before this check.
    const int size = length > k64K ? k64K : data.m_nMemSize;
    const auto memory = MemoryImage(image, length, size);
    data.m_byCrc8 = ComputeCrc8(memory.data(), size - 1, false);
    return 1;
  }
  if (length > data.m_nMemSize) {
    ctx.MessageBox(Tr("CFWUpdate", "The file size greater than the selected size!"));
    return 0;
  }
  if (length > k64K && data.m_nMemSizeSel != kMemSizeIndex64K192K) {
    ctx.MessageBox(Tr("CFWUpdate", "Please select a Memory Size of 64K+192K!"));
    return 0;
  }
  const bool all64K = data.m_nMemSizeSel == kMemSizeIndex64K192K;
  if (all64K && length < k64K) {
    ctx.MessageBox(Tr("CFWUpdate", "Please select the correct Memory Size!"));
    return 0;
  }
  // With "64K+192K" only the first 64K is covered by the checksum.
  const int size = all64K ? k64K : data.m_nMemSize;
  auto memory = MemoryImage(image, length, size);
  if (data.m_nCrcType == 1)
    data.m_dwCrc32 = ComputeCrc32(memory.data(), static_cast<DWORD>(size - 4));
  else
    data.m_byCrc8 = ComputeCrc8(memory.data(), size - 1, false);
  if (data.m_bLargeImage && data.m_bPid2404) {
    // The chip's memory ends in the checksum byte the record writes there.
    if (length < size) memory[static_cast<std::size_t>(size - 1)] = data.m_byCrc8;
    data.m_byCrc8Alt = ComputeCrc8(memory.data(), size, true);
  }
  return 1;
}

}  // namespace qx
