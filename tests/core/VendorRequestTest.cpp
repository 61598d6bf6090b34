// The setup bytes of every request form and the text rules that feed them.
#include <gtest/gtest.h>

#include "protocol/VendorRequest.h"

namespace qx {
namespace {

std::string Hex(const WINUSB_SETUP_PACKET& s) {
  std::string out;
  // Room for two digits, the space and the terminator.
  char buf[4];
  for (auto b : s.Bytes()) {
    std::snprintf(buf, sizeof buf, "%02X ", b);
    out += buf;
  }
  // Drops the space after the last byte. This relies on the packet having bytes, as popping from
  // an empty string is undefined.
  out.pop_back();
  return out;
}

struct WireCase {
  const char* name;
  WINUSB_SETUP_PACKET setup;
  const char* bytes;
  RequestKind kind;
};

const std::uint8_t kWord[4] = {0x11, 0x22, 0x33, 0x44};

TEST(VendorRequest, EveryFormHasItsWireBytesAndIsRecognised) {
  // The count is split into high and low byte: 0x0123 gives 01 and 23, which land in the fourth
  // and fifth wire bytes.
  const auto [nh0, nl0] = CountNBytes(0);
  const auto [nh, nl] = CountNBytes(0x0123);
  // The 16-bit fields go out low byte first, so checksum 0xC3D4 appears as D4 C3. A data packet is
  // still taken for a word here because its length is 0.
  const WireCase cases[] = {
      {"erase byte", MakeEraseAddressByte(0x04), "00 AA AA 00 04 00 00 00", RequestKind::ERASE_ADDRESS_BYTE},
      {"data byte", MakeDataByte(0x5A), "00 AA BB 00 5A 00 00 00", RequestKind::DATA_BYTE},
      {"count 0", MakeCountN(nh0, nl0), "00 AA BB 00 00 20 00 00", RequestKind::COUNT_N},
      {"count 0x123", MakeCountN(nh, nl), "00 AA BB 01 23 20 00 00", RequestKind::COUNT_N},
      {"data word", MakeDataWord(kWord), "00 CC 11 22 33 44 00 00", RequestKind::DATA_WORD},
      {"data packet", MakeDataPacket(), "00 CC 00 00 00 00 00 00", RequestKind::DATA_WORD},
      {"crc write", MakeCrcWrite(0xC3D4), "00 BB BB 00 D4 C3 00 00", RequestKind::CRC_WRITE},
      {"crc confirm", MakeCrcConfirm(), "00 BB CC BB CC 00 00 00", RequestKind::CRC_CONFIRM},
      {"fw version", MakeGetFwVersion(), "90 60 00 06 00 00 00 00", RequestKind::GET_FW_VERSION},
      {"crc read", MakeGetCrc(), "90 60 00 07 00 00 00 00", RequestKind::GET_CRC},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Hex(c.setup), c.bytes);
    EXPECT_EQ(ClassifyRequest(c.setup), c.kind);
  }
  // On the wire a packet carries its 32-byte data stage in wLength, which tells it from a word.
  auto packet = MakeDataPacket();
  packet.Length = 32;
  EXPECT_EQ(ClassifyRequest(packet), RequestKind::DATA_PACKET);
  // Request AA with value 00AA resembles the byte erase, but type 40 belongs to none of the forms
  // above, so no kind is given.
  EXPECT_EQ(ClassifyRequest({0x40, 0xAA, 0x00AA, 0, 0}), std::nullopt);
}

TEST(VendorRequest, HexPiecesReadLikeTheCLibraryConversion) {
  // Leading blanks are skipped and reading stops at the first character that is no hex digit, so
  // "7z" is 7 and "G1" is 0. A sign counts too: -1 cut to one byte is FF.
  const std::pair<const char*, int> cases[] = {{"3f", 0x3F}, {"A", 0x0A}, {"-1", 0xFF}, {"G1", 0x00},
                                               {"", 0x00},   {"0x", 0x00}, {"x3", 0x00}, {",0", 0x00},
                                               {"\t7", 0x07}, {"7z", 0x07}};
  for (const auto& [piece, byte] : cases) EXPECT_EQ(HexPieceToByte(piece), byte) << '"' << piece << '"';
}

TEST(VendorRequest, ChecksumAddressTextsAndPieces) {
  EXPECT_EQ(ChecksumAddressText(0x7FFF, false), "007fff");
  EXPECT_EQ(ChecksumAddressText(0xFFFF, true), "04ffff");
  EXPECT_EQ(ChecksumAddressText(0x3FFFC, false), "003fffc");
  EXPECT_EQ(HexTextToBytes("007fff"), (std::vector<std::uint8_t>{0x00, 0x7F, 0xFF}));
  // Seven digits leave a single one for the last piece, and "c" alone reads as 0C.
  EXPECT_EQ(HexTextToBytes("003fffc"), (std::vector<std::uint8_t>{0x00, 0x3F, 0xFF, 0x0C}));
}

TEST(VendorRequest, OsdStartAddressRule) {
  // Five digits get a leading zero. Shorter texts give their first, second and last pair: "1234"
  // repeats 34, and "7f" has no second pair, hence the 00.
  const std::pair<const char*, std::vector<std::uint8_t>> cases[] = {
      {"12345", {0x01, 0x23, 0x45}}, {"0A0000", {0x0A, 0x00, 0x00}}, {"54000", {0x05, 0x40, 0x00}},
      {"60000", {0x06, 0x00, 0x00}}, {"68000", {0x06, 0x80, 0x00}}, {"", {0x00, 0x00, 0x00}},
      {"1234", {0x12, 0x34, 0x34}},  {"7f", {0x7F, 0x00, 0x7F}}};
  for (const auto& [text, bytes] : cases) EXPECT_EQ(OsdAddressBytes(text), bytes) << text;
}

}  // namespace
}  // namespace qx
