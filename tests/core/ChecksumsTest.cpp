// The two image checksums against their published check values and against a
// plain bit-by-bit computation written from their definitions.
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "programming/Checksums.h"
#include "support/ReferenceCrc.h"

namespace qx {
namespace {

// The pointer is valid only as long as the string. A temporary made from a literal lives to the
// end of the full expression, which is long enough for the checksum call around it.
const std::uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

TEST(Checksums, CheckValues) {
  EXPECT_EQ(ComputeCrc8(Bytes("123456789"), 9, false), 0xA2);
  EXPECT_EQ(ComputeCrc8(Bytes("abc"), 3, false), 0xA9);
  // Length 0 returns the start value, even with a null pointer.
  EXPECT_EQ(ComputeCrc8(nullptr, 0, false), 0x00);
  EXPECT_EQ(ComputeCrc32(Bytes("1234"), 4), 0xC2091428u);
  EXPECT_EQ(ComputeCrc32(Bytes("abcd"), 4), 0xA62F1C36u);
}

TEST(Checksums, Crc8TableStartsWithTheStandardEntries) {
  const std::vector<int> first = {0x00, 0x31, 0x62, 0x53, 0xC4, 0xF5, 0xA6, 0x97,
                                  0xB9, 0x88, 0xDB, 0xEA, 0x7D, 0x4C, 0x1F, 0x2E};
  // Starting from 0, the CRC of a single byte is the table entry for that byte.
  for (std::uint8_t i = 0; i < first.size(); ++i) EXPECT_EQ(ComputeCrc8(&i, 1, false), first[i]) << int(i);
}

TEST(Checksums, AgreeWithBitwiseComputation) {
  // A fixed seed gives the same data on each run, so a failure can be repeated.
  std::mt19937 random(7);
  for (std::size_t length : {0u, 1u, 4u, 31u, 32u, 1000u, 0x10000u}) {
    std::vector<std::uint8_t> data(length);
    for (auto& b : data) b = static_cast<std::uint8_t>(random());
    SCOPED_TRACE(length);
    EXPECT_EQ(ComputeCrc8(data.data(), static_cast<int>(length), false), test::BitwiseCrc8(data));
    std::vector<std::uint8_t> extended = data;
    // The flag true must give the CRC8 of the data followed by 65535 bytes of 0xFF.
    extended.resize(length + 65535, 0xFF);
    EXPECT_EQ(ComputeCrc8(data.data(), static_cast<int>(length), true), test::BitwiseCrc8(extended));
    // CRC32 works on whole words, so 31 bytes are cut to 28.
    const std::size_t words = length / 4 * 4;
    EXPECT_EQ(ComputeCrc32(data.data(), static_cast<std::uint32_t>(words)),
              test::WordwiseCrc32({data.data(), words}));
  }
}

}  // namespace
}  // namespace qx
