// The fit check: which image and memory size combinations are refused with
// which message, and the checksum prepared over the memory as the chip holds it.
#include <random>

#include <gtest/gtest.h>

#include "programming/CFWUpdate.h"
#include "support/ReferenceCrc.h"
#include "support/TestSupport.h"

namespace qx {
namespace {

// Start values that tell an untouched field from a computed one: a refused image must leave both
// checksums as they were.
constexpr BYTE kCrc8Before = 0x5A;
constexpr DWORD kCrc32Before = 0xDEADBEEF;
constexpr const char* kTooBig = "The file size greater than the selected size!";
constexpr const char* kSelect64K192K = "Please select a Memory Size of 64K+192K!";
constexpr const char* kSelectCorrect = "Please select the correct Memory Size!";

// k2404Large sets two page flags together, the product flag and the large image flag.
enum Product { kOther, k2207, k2404Large };

struct FitCase {
  const char* name;
  int selection;
  // Kept apart from the selection because the two can disagree: in one case selection 1 meets a
  // memory size of 0x40000.
  int memSize;
  int length;
  int crcType;
  Product product;
  const char* box;  // null: accepted
  int window;       // bytes of memory the checksum describes
};

using FitRig = test::OfflineFwPage;

// The length is the seed, so a case gets the same bytes on every run and a failure can be
// repeated.
std::vector<BYTE> RandomImage(int length) {
  std::mt19937 random(static_cast<unsigned>(length));
  std::vector<BYTE> image(static_cast<std::size_t>(length));
  for (auto& b : image) b = static_cast<BYTE>(random());
  return image;
}

// The memory the checksum covers: the image's first bytes, then 0xFF.
std::vector<BYTE> Window(const std::vector<BYTE>& image, int window) {
  // Starts as all 0xFF, so a short image leaves the tail erased; an image longer than the window
  // is cut off at its end.
  std::vector<BYTE> memory(static_cast<std::size_t>(window), 0xFF);
  std::copy_n(image.begin(), std::min<std::size_t>(image.size(), memory.size()), memory.begin());
  return memory;
}

TEST(FitCheck, MessagesAndChecksumWindows) {
  // Sizes are tried at their edges. 0x6020 bytes exceed 24K by 0x20 and are refused. 0x10020 bytes
  // would fit a memory of 0x40000, but selection 1 is not the 64K+192K entry, so the message asks
  // for that one. With selection 5, 0x8000 bytes are too few, while exactly 0x10000 are accepted.
  // Refused cases carry a window of 0.
  const std::vector<FitCase> cases = {
      {"32K exact", 1, 0x8000, 0x8000, 0, kOther, nullptr, 0x8000},
      {"32K exact, CRC32", 1, 0x8000, 0x8000, 1, kOther, nullptr, 0x8000},
      {"32K short image, CRC32", 1, 0x8000, 0x2020, 1, kOther, nullptr, 0x8000},
      {"54K short image", 3, 0xD800, 0x2020, 0, kOther, nullptr, 0xD800},
      {"24K too small", 0, 0x6000, 0x6020, 0, kOther, kTooBig, 0},
      {"64K too small", 4, 0x10000, 0x10020, 1, kOther, kTooBig, 0},
      {"memory raised by an earlier burn", 1, 0x40000, 0x10020, 0, kOther, kSelect64K192K, 0},
      {"64K+192K with a small image", 5, 0x40000, 0x8000, 0, kOther, kSelectCorrect, 0},
      {"64K+192K too small", 5, 0x40000, 0x40020, 0, kOther, kTooBig, 0},
      {"64K+192K covers the first 64K", 5, 0x40000, 0x30000, 0, kOther, nullptr, 0x10000},
      {"64K+192K covers the first 64K, CRC32", 5, 0x40000, 0x30000, 1, kOther, nullptr, 0x10000},
      {"64K+192K exactly 64K", 5, 0x40000, 0x10000, 1, kOther, nullptr, 0x10000},
      {"product 0x2207, small image", 1, 0x10000, 0x8000, 0, k2207, nullptr, 0x10000},
      {"product 0x2207 never computes CRC32", 1, 0x10000, 0x8000, 1, k2207, nullptr, 0x10000},
      {"product 0x2207, large image", 1, 0x40000, 0x30000, 0, k2207, nullptr, 0x10000},
      // The burn refuses it first, with "FW File too big!".
      {"product 0x2207 beyond the flash", 1, 0x40000, 0x40020, 0, k2207, nullptr, 0x10000},
      {"product 0x2404, large image", 1, 0x8000, 0x7FE0, 0, k2404Large, nullptr, 0x8000},
      {"product 0x2404, image fills the memory", 1, 0x8000, 0x8000, 0, k2404Large, nullptr, 0x8000},
      {"product 0x2404, 64K+192K", 5, 0x40000, 0x20000, 0, k2404Large, nullptr, 0x10000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FitRig rig;
    auto& page = rig.page;
    page.m_nMemSizeSel = c.selection;
    page.m_nMemSize = c.memSize;
    page.m_nCrcType = c.crcType;
    page.m_bPid2207 = c.product == k2207;
    page.m_bPid2404 = page.m_bLargeImage = c.product == k2404Large;
    page.m_byCrc8 = page.m_byCrc8Alt = kCrc8Before;
    page.m_dwCrc32 = kCrc32Before;
    const auto image = RandomImage(c.length);

    const bool accepted = page.CheckImageFit(image.data(), c.length);

    EXPECT_EQ(accepted, c.box == nullptr);
    EXPECT_EQ(rig.view.Boxes(), c.box ? std::vector<std::string>{c.box} : std::vector<std::string>{});
    const auto memory = Window(image, c.window);
    // Product 0x2207 gets a CRC8 even when CRC32 is selected.
    const bool crc32 = c.crcType == 1 && c.product != k2207;
    BYTE crc8 = kCrc8Before;
    // The last byte is left out because the checksum itself goes there: a 0x8000 window is summed
    // over 0x7FFF bytes. Testing accepted first also keeps the size of an empty window from
    // wrapping below zero.
    if (accepted && !crc32) crc8 = test::BitwiseCrc8({memory.data(), memory.size() - 1});
    EXPECT_EQ(page.m_byCrc8, crc8);
    // Here the last four bytes are reserved, so 0x8000 leaves 0x7FFC bytes, a whole number of
    // words.
    EXPECT_EQ(page.m_dwCrc32, accepted && crc32 ? test::WordwiseCrc32({memory.data(), memory.size() - 4}) : kCrc32Before);
    BYTE alt = kCrc8Before;
    if (accepted && c.product == k2404Large) {
      // The chip ends its memory in the checksum byte when the image leaves it free.
      auto chip = memory;
      // An image of 0x7FE0 bytes leaves the end of a 0x8000 window free, so the checksum byte
      // counts; a full image keeps its own last byte. This must come before the resize, after
      // which back() would be a padding byte.
      if (c.length < c.window) chip.back() = crc8;
      // The second checksum runs on over 65535 bytes of 0xFF, so a 0x8000 window becomes 0x17FFF
      // bytes.
      chip.resize(chip.size() + 65535, 0xFF);
      alt = test::BitwiseCrc8(chip);
    }
    EXPECT_EQ(page.m_byCrc8Alt, alt);
  }
}

TEST(FitCheck, Product2202TakesTheImagesOwnChecksum) {
  FitRig rig;
  rig.page.m_bPid2202 = 1;
  rig.page.m_nMemSize = 0x6000;  // no size check for this product
  auto image = RandomImage(0x8000);
  // The last four bytes are read low byte first: 78 56 34 12 becomes 0x12345678. The temporary
  // vector lives until the end of the statement, so its iterator is valid during the copy.
  std::copy_n(std::vector<BYTE>{0x78, 0x56, 0x34, 0x12}.begin(), 4, image.end() - 4);
  rig.page.m_byCrc8 = kCrc8Before;
  EXPECT_TRUE(rig.page.CheckImageFit(image.data(), 0x8000));
  EXPECT_EQ(rig.page.m_dwCrc32, 0x12345678u);
  EXPECT_EQ(rig.page.m_byCrc8, kCrc8Before);
  EXPECT_TRUE(rig.view.Boxes().empty());

  // Too short to hold a checksum: refused rather than read before the image.
  EXPECT_FALSE(rig.page.CheckImageFit(image.data(), 3));
  // The refusal keeps the checksum taken from the previous image.
  EXPECT_EQ(rig.page.m_dwCrc32, 0x12345678u);
  EXPECT_EQ(rig.view.Boxes().size(), 1u);
}

}  // namespace
}  // namespace qx
