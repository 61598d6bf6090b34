// The emulated chip: flash programming, erase, checksum answers and faults.
#include <gtest/gtest.h>

#include "emulator/ChipChecksums.h"
#include "emulator/EmulatedChip.h"
#include "support/TestSupport.h"

namespace qx {
namespace {

using test::Board;

// Hands setup packets straight to one EmulatedChip. The chip keeps its state between calls, so the
// order of Erase, Out and Record within a test matters.
struct ChipDriver {
  explicit ChipDriver(const std::string& spec) : chip(Board(spec)) {}
  // Sets Length on a copy of the packet: 32 when data is given, else 0. The data must hold at
  // least 32 bytes. The result is whether the chip took the request.
  bool Out(const WINUSB_SETUP_PACKET& s, const std::uint8_t* data = nullptr) {
    auto wire = s;
    wire.Length = data ? 32 : 0;
    std::uint8_t block[32] = {};
    if (data) std::copy(data, data + 32, block);
    return chip.HandleTransfer(wire, data ? block : nullptr, wire.Length, nullptr);
  }
  // Sends the address high byte first, so 0x040000 goes out as 04, 00, 00. The && stops at the
  // first refused byte.
  bool Erase(std::uint32_t a) {
    return Out(MakeEraseAddressByte(a >> 16 & 0xFF)) && Out(MakeEraseAddressByte(a >> 8 & 0xFF)) &&
           Out(MakeEraseAddressByte(a & 0xFF));
  }
  // Returns an empty vector both for a refused read and for one that moved no bytes. An accepted
  // answer is cut to the count the chip reported.
  std::vector<std::uint8_t> In(const WINUSB_SETUP_PACKET& s, std::uint32_t length) {
    auto wire = s;
    wire.Length = static_cast<std::uint16_t>(length);
    std::vector<std::uint8_t> data(length, 0);
    std::uint32_t moved = 0;
    if (!chip.HandleTransfer(wire, data.data(), length, &moved)) return {};
    data.resize(moved);
    return data;
  }
  // Sends the end address high byte first, then the tail: Record(0x007FFF, {0x5A}) writes 00, 7F,
  // FF, 5A. Refusals are not reported here.
  void Record(std::uint32_t address, std::vector<std::uint16_t> tail) {
    for (int shift : {16, 8, 0}) Out(MakeCrcWrite(address >> shift & 0xFF));
    for (auto index : tail) Out(MakeCrcWrite(index));
  }
  EmulatedChip chip;
};

// The high byte of bcd selects the mode: 01 takes bytes, 02 words, 03 packets.
TEST(EmulatedChip, ProgramsFromTheEraseAddressInEveryMode) {
  ChipDriver bytes("bcd=0100"), words("bcd=0210"), packets("bcd=0310");
  // Data starts at the erased address and moves on by itself; the third byte read still shows the
  // erased value 0xFF.
  ASSERT_TRUE(bytes.Erase(0x040000));
  bytes.Out(MakeDataByte(0x12));
  bytes.Out(MakeDataByte(0x34));
  EXPECT_EQ(bytes.chip.ReadFlash(0x040000, 3), (std::vector<std::uint8_t>{0x12, 0x34, 0xFF}));

  const std::uint8_t w[4] = {1, 2, 3, 4};
  ASSERT_TRUE(words.Erase(0));
  EXPECT_TRUE(words.Out(MakeDataWord(w)));
  EXPECT_EQ(words.chip.ReadFlash(0, 4), (std::vector<std::uint8_t>{1, 2, 3, 4}));

  std::uint8_t block[32];
  for (int i = 0; i < 32; ++i) block[i] = static_cast<std::uint8_t>(0xA0 + i);
  ASSERT_TRUE(packets.Erase(0));
  EXPECT_TRUE(packets.Out(MakeDataPacket(), block));
  EXPECT_EQ(packets.chip.ReadFlash(0, 32), std::vector<std::uint8_t>(block, block + 32));
  // Word and packet data are refused unless the chip code selects that mode.
  EXPECT_FALSE(bytes.Out(MakeDataWord(w)));
  EXPECT_FALSE(bytes.Out(MakeDataPacket(), block));
  // The reverse is allowed: byte data is taken in packet mode as well.
  EXPECT_TRUE(packets.Out(MakeDataByte(0)));
}

TEST(EmulatedChip, EraseClearsABankOrUpToTheNext64K) {
  ChipDriver d("bcd=0100");
  d.Erase(0);
  d.Out(MakeDataByte(0xF0));
  d.Erase(0x34000);  // not a bank start: clears 0x34000 to 0x3FFFF only
  EXPECT_EQ(d.chip.ReadFlash(0, 1)[0], 0xF0);
  // Data carries no address: it follows the latest erase, so 0x0F lands at 0x34000 and not behind
  // the 0xF0.
  d.Out(MakeDataByte(0x0F));
  EXPECT_EQ(d.chip.ReadFlash(0x34000, 1)[0], 0x0F);
  d.Erase(0);  // a bank start: clears the whole 256 KiB bank
  EXPECT_EQ(d.chip.ReadFlash(0, 1)[0], 0xFF);
  EXPECT_EQ(d.chip.ReadFlash(0x34000, 1)[0], 0xFF);
}

// No data comes between these four erases, and the data pointer stays on the first, 0x20000,
// instead of following the last as it does when data separates two erases.
TEST(EmulatedChip, FourErasesInARowStreamToTheFirstAddress) {
  ChipDriver d("pid=2202,bcd=0100");
  for (std::uint32_t a : {0x20000u, 0x30000u, 0x40000u, 0x50000u}) d.Erase(a);
  d.Out(MakeDataByte(0x77));
  EXPECT_EQ(d.chip.ReadFlash(0x20000, 1)[0], 0x77);
}

// A block is 32 bytes, so eight words of four bytes make one. Before any data the count is 0;
// afterwards 2 is refused, and that refusal leaves the count intact.
TEST(EmulatedChip, CountNMustMatchTheBlocksSent) {
  ChipDriver d("bcd=0200");
  d.Erase(0);
  EXPECT_TRUE(d.Out(MakeCountN(0, 0)));
  const std::uint8_t w[4] = {};
  for (int i = 0; i < 8; ++i) d.Out(MakeDataWord(w));
  EXPECT_FALSE(d.Out(MakeCountN(0, 2)));
  EXPECT_TRUE(d.Out(MakeCountN(0, 1)));
}

TEST(EmulatedChip, AnswersItsChecksumFromFlash) {
  ChipDriver d("bcd=0100");
  d.Erase(0);
  for (std::uint8_t b : {0x31, 0x32, 0x33, 0x34}) d.Out(MakeDataByte(b));
  // The end address is exclusive: 0x7FFF bytes cover 0x0000 to 0x7FFE. Everything past the four
  // programmed bytes was erased, hence the 0xFF fill.
  std::vector<std::uint8_t> memory(0x7FFF, 0xFF);
  memory[0] = 0x31, memory[1] = 0x32, memory[2] = 0x33, memory[3] = 0x34;
  d.Record(0x007FFF, {0x5A});
  EXPECT_EQ(d.In(MakeGetCrc(), 1), std::vector<std::uint8_t>{chip::Crc8(memory)});

  // The CRC-32 run works on whole four-byte words, so the end moves down to 0x7FFC, which is 8,191
  // words, and the reference memory is cut to match.
  d.Record(0x007FFC, {0x0000, 0x0000});
  memory.resize(0x7FFC);
  const std::uint32_t crc = chip::Crc32Words(memory);
  EXPECT_EQ(d.In(MakeGetCrc(), 4), (std::vector<std::uint8_t>{static_cast<std::uint8_t>(crc >> 24),
                                                               static_cast<std::uint8_t>(crc >> 16),
                                                               static_cast<std::uint8_t>(crc >> 8),
                                                               static_cast<std::uint8_t>(crc)}));
}

// The test above computes its expected answers with these same functions, so a mistake in them
// could pass there. These fixed results pin them on their own.
TEST(EmulatedChip, ChecksumCheckValues) {
  const std::uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(chip::Crc8(digits), 0xA2);
  const std::uint8_t w1[] = {0x31, 0x32, 0x33, 0x34}, w2[] = {0x61, 0x62, 0x63, 0x64};
  EXPECT_EQ(chip::Crc32Words(w1), 0xC2091428u);
  EXPECT_EQ(chip::Crc32Words(w2), 0xA62F1C36u);
}

TEST(EmulatedChip, VersionReadGivesTheConfiguredBytes) {
  ChipDriver d("version=0102030405");
  EXPECT_EQ(d.In(MakeGetFwVersion(), 3), (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_EQ(d.In(MakeGetFwVersion(), 16), (std::vector<std::uint8_t>{1, 2, 3, 4, 5}));
  // No version bytes: an empty answer (nothing is copied from the empty list).
  ChipDriver none("version=");
  EXPECT_TRUE(none.chip.Spec().version.empty());
  EXPECT_EQ(none.In(MakeGetFwVersion(), 3), std::vector<std::uint8_t>{});
}

TEST(EmulatedChip, FaultOptions) {
  // Two transfers pass, the third fails, and from then on the chip is gone for other requests too.
  ChipDriver gone("fail-after=2");
  EXPECT_TRUE(gone.Out(MakeDataByte(1)));
  EXPECT_TRUE(gone.Out(MakeDataByte(2)));
  EXPECT_FALSE(gone.Out(MakeDataByte(3)));
  EXPECT_TRUE(gone.chip.Gone());
  EXPECT_FALSE(gone.Out(MakeCrcConfirm()));

  ChipDriver stalled("stall=CRC_CONFIRM,stall=GET_CRC");
  EXPECT_FALSE(stalled.Out(MakeCrcConfirm()));
  EXPECT_TRUE(stalled.In(MakeGetCrc(), 1).empty());
  EXPECT_TRUE(stalled.Out(MakeCrcWrite(0)));

  // The value is a flash address: the byte written there as 0x20 reads back as 0x21, its
  // neighbours unchanged.
  ChipDriver corrupt("corrupt=000001");
  corrupt.Erase(0);
  for (std::uint8_t b : {0x10, 0x20, 0x30}) corrupt.Out(MakeDataByte(b));
  EXPECT_EQ(corrupt.chip.ReadFlash(0, 3), (std::vector<std::uint8_t>{0x10, 0x21, 0x30}));
}

TEST(BoardDescription, ParsesFieldsAndNamesTheBadOne) {
  auto ok = ParseBoardDescription("pid=2202,bcd=021f,version=0102030405,vid=2d01,serial=AB12,fail-after=5,corrupt=7ff");
  ASSERT_TRUE(ok.spec) << ok.error;
  EXPECT_EQ(ok.spec->pid, 0x2202);
  EXPECT_EQ(ok.spec->vid, 0x2D01);
  EXPECT_EQ(ok.spec->bcd, 0x021F);
  EXPECT_EQ(ok.spec->version.size(), 5u);
  EXPECT_EQ(ok.spec->serial, "AB12");
  EXPECT_EQ(ok.spec->failAfter, 5);
  EXPECT_TRUE(ok.spec->corrupt.count(0x7FF));
  EXPECT_EQ(ok.spec->hub, std::vector<int>{1});
  EXPECT_EQ(ParseBoardDescription("hub=2-4-1,port=3").spec->hub, (std::vector<int>{2, 4, 1}));

  // Each text is paired with a word its error must contain. Version digits come in pairs, and hub
  // numbers 0 and 256 are refused, as is a path of eight hubs.
  const std::pair<const char*, const char*> bad[] = {
      {"pid=12345", "pid"},        {"bcd=zz", "bcd"},         {"version=123", "version"},
      {"colour=red", "colour"},    {"pid", "pid"},            {"stall=DATA_BYTES", "stall"},
      {"fail-after=-1", "fail-after"}, {"corrupt=1000000", "corrupt"}, {"pid=2404,,bcd=0100", "empty"},
      {"", "empty"},               {"serial=a#b", "serial"},  {"hub=1-", "hub"},
      {"hub=0", "hub"},            {"hub=1-256", "hub"},      {"hub=1-1-1-1-1-1-1-1", "hub"}};
  for (const auto& [text, field] : bad) {
    const auto parsed = ParseBoardDescription(text);
    EXPECT_FALSE(parsed.spec) << text;
    EXPECT_NE(parsed.error.find(field), std::string::npos) << text << " -> " << parsed.error;
  }
}

// A stream request is refused only by a board whose burn mode sends it; one
// the mode never sends is refused in the description, naming where it bites.
TEST(BoardDescription, AStallThatNeverBitesIsRefusedNamingTheModesThatSendIt) {
  const struct {
    const char* text;
    const char* error;  // empty: taken
  } cases[] = {
      {"bcd=011f,stall=DATA_BYTE", ""},
      {"bcd=021f,stall=DATA_BYTE", ""},  // the OSD burn sends it in every mode
      {"bcd=021f,stall=COUNT_N", ""},
      {"stall=DATA_WORD,bcd=021f", ""},  // in either order
      {"bcd=031f,stall=DATA_PACKET", ""},
      {"bcd=041f,stall=ERASE_ADDRESS_BYTE", ""},
      {"stall=DATA_WORD",
       "stall: DATA_WORD is never sent to a board in byte mode (bcd=0100); it is sent in word mode (bcd=02xx)"},
      {"bcd=031f,stall=COUNT_N",
       "stall: COUNT_N is never sent to a board in packet mode (bcd=031f); it is sent in word mode (bcd=02xx)"},
      {"bcd=011f,stall=DATA_PACKET",
       "stall: DATA_PACKET is never sent to a board in byte mode (bcd=011f); it is sent in packet mode (bcd=03xx)"},
      {"bcd=0400,stall=DATA_PACKET",
       "stall: DATA_PACKET is never sent to a board without a data stream (bcd=0400); it is sent in packet mode (bcd=03xx)"},
  };
  // A spec comes back exactly when the error is empty. The stall is judged against the final bcd,
  // so it may stand before it; without a bcd the mode is that of 0100.
  for (const auto& c : cases) {
    const auto parsed = ParseBoardDescription(c.text);
    EXPECT_EQ(parsed.error, c.error) << c.text;
    EXPECT_EQ(parsed.spec.has_value(), std::string(c.error).empty()) << c.text;
  }
}

}  // namespace
}  // namespace qx
