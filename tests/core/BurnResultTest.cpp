// The burns and read-backs as functions: what they return for each way a
// board ends, without reading the log they write.
#include <gtest/gtest.h>

#include "osd/OsdBurn.h"
#include "programming/CFWUpdate.h"
#include "programming/FirmwareBurn.h"
#include "support/OsdTestSupport.h"
#include "support/TestSupport.h"

namespace qx {
namespace {

using test::Board;

// One emulated board with everything the burn functions take. `waits` refers to `clock`, so the
// clock must be declared before it.
struct FunctionRig : test::EmulatedRig {
  explicit FunctionRig(const std::string& board) : EmulatedRig({Board(board)}) {}
  // The chip code is the bcd of the board's description: bcd=011f gives 0x011f.
  std::uint16_t ChipCode() { return Chip()->Spec().bcd; }

  ManualClock clock;
  CWaits waits{clock};
  test::RecordingFwView view;
};

// A repeatable image: the bytes run 3, 10, 17 and so on, modulo 256. As 7 is odd, all 256 values
// occur before the pattern repeats.
std::string Image(std::size_t length) {
  std::string image(length, '\0');
  for (std::size_t i = 0; i < length; ++i) image[i] = static_cast<char>(i * 7 + 3);
  return image;
}

// Runs one burn per case on a board with one fault at most, and compares the returned effect,
// stage, failed transfer and message.
TEST(BurnResult, EachWayABurnEndsIsToldAsValues) {
  struct Case {
    const char* name;
    const char* board;
    std::optional<int> memIndex;
    FwFlashEffect effect;
    FwBurnStage stage;
    // Empty when no transfer failed. That includes the checksum case, where each request succeeds
    // and only the comparison of the two values fails the burn.
    std::optional<TransferStatus> status;
    const char* message;
  };
  const std::string good = "pid=2404,bcd=011f,version=0102030405";
  const Case cases[] = {
      {"passes", "", {}, FwFlashEffect::Completed, FwBurnStage::Done, {}, ""},
      {"wrong memory size", "", 0, FwFlashEffect::NothingStarted, FwBurnStage::Check, {}, "Memory Size MisMatch!"},
      {"version read refused", ",stall=GET_FW_VERSION", {}, FwFlashEffect::FailedUnchanged,
       FwBurnStage::VersionRead, TransferStatus::Refused, "Get FW Version(Chip) Failed!"},
      {"first erase refused", ",stall=ERASE_ADDRESS_BYTE", {}, FwFlashEffect::FailedUnchanged, FwBurnStage::Erase,
       TransferStatus::Refused, "Send \" Erase Command\" Failed!"},
      {"pulled while streaming", ",fail-after=100", {}, FwFlashEffect::FailedChanged, FwBurnStage::Stream,
       TransferStatus::Vanished, "FW Write Aborted!"},
      {"checksum read back differs", ",corrupt=000010", {}, FwFlashEffect::FailedChanged, FwBurnStage::Verify, {},
       "CRC Verification fail"},
  };
  test::TempDir dir;
  const std::string file = dir.Write("fw.bin", Image(2048));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new rig for each case, so that neither a damaged flash nor the transfer count behind
    // fail-after carries over.
    FunctionRig rig(good + c.board);
    long long lastCurrent = 0, lastTotal = 0;
    FwBurnRequest request{file, rig.ChipCode(), {}};
    request.options.memIndex = c.memIndex;
    const FwBurnResult result =
        BurnFirmwareImage(rig.device, rig.waits, rig.view, request, [&](FwBurnStage stage, long long current, long long total) {
          // Progress is reported for the stream alone; a call from another stage fails the test.
          EXPECT_EQ(stage, FwBurnStage::Stream);
          lastCurrent = current;
          lastTotal = total;
        });
    EXPECT_EQ(result.effect, c.effect);
    EXPECT_EQ(result.stage, c.stage);
    EXPECT_EQ(result.failure ? std::optional(result.failure->status) : std::nullopt, c.status);
    EXPECT_EQ(result.message, c.message);
    // The length is set even when the burn ends at the memory size check, before anything was
    // started.
    EXPECT_EQ(result.imageLength, 2048u);
    // Relies on the order of FwBurnStage's values: a burn that got to Checksum or beyond has
    // streamed the whole image, so the last progress call must say 2048 of 2048.
    if (c.stage >= FwBurnStage::Checksum) {
      EXPECT_EQ(lastCurrent, 2048);
      EXPECT_EQ(lastTotal, 2048);
      ASSERT_TRUE(result.crcWritten && result.crcRead);
      // The two checksums agree exactly when the burn completed; with corrupt=000010 both are
      // present but differ.
      EXPECT_EQ(*result.crcWritten == *result.crcRead, result.Completed());
      EXPECT_EQ(result.chipVersion, "01 02 03");  // no version marker in the image: three bytes
    }
    EXPECT_EQ(result.verified, result.Completed());
  }
  // Where it vanished: the first transfer the chip never saw.
  FunctionRig pulled(good + ",fail-after=100");
  const auto result = BurnFirmwareImage(pulled.device, pulled.waits, pulled.view, {file, pulled.ChipCode(), {}});
  ASSERT_TRUE(result.failure);
  // Ordinals count from 1: fail-after=100 lets 100 transfers through, and the next one is the
  // failure.
  EXPECT_EQ(result.failure->ordinal, 101u);
}

// The page's Burn button and the function production calls are one burn: the
// same requests and waits on the wire, the same log, the same result.
TEST(BurnResult, ThePageAndTheFunctionBurnAlike) {
  // The last two boards fail, one at the erase and one after 40 transfers, so the failing paths
  // are compared as well.
  const char* boards[] = {"pid=2404,bcd=011f,version=0102030405", "pid=1234,bcd=021f", "pid=1234,bcd=031f",
                          "pid=2404,bcd=011f,stall=ERASE_ADDRESS_BYTE", "pid=1234,bcd=021f,fail-after=40"};
  test::TempDir dir;
  const std::string file = dir.Write("fw.bin", Image(2048));
  for (const char* board : boards) {
    SCOPED_TRACE(board);
    FunctionRig byPage(board);
    // The waits go into the rig's own trace among the requests, so comparing the lines also
    // compares where each wait falls.
    byPage.waits.SetTraceSink(&byPage.trace);
    CFWUpdate page(byPage.device, byPage.view, byPage.waits);
    page.m_wChipCode = byPage.ChipCode();
    page.OnDeviceOpened();
    page.OnBnClickedOpen(file);
    page.OnBnClickedBurn();
    // The burn must be joined before its trace, log and result are read.
    page.JoinBurn();

    FunctionRig byFunction(board);
    byFunction.waits.SetTraceSink(&byFunction.trace);
    const FwBurnResult result =
        BurnFirmwareImage(byFunction.device, byFunction.waits, byFunction.view, {file, byFunction.ChipCode(), {}});

    // Two empty traces would also be equal; this keeps the comparison from passing on nothing.
    ASSERT_GE(byFunction.trace.Lines().size(), 2u);  // the burn reached the board
    EXPECT_EQ(byPage.trace.Lines(), byFunction.trace.Lines());
    EXPECT_EQ(byPage.view.LogText(), byFunction.view.LogText());
    EXPECT_EQ(byPage.view.Boxes(), byFunction.view.Boxes());
    EXPECT_EQ(page.LastResult().effect, result.effect);
    EXPECT_EQ(page.LastResult().message, result.message);
    EXPECT_EQ(page.BurnCompleted(), result.Completed());
  }
}

TEST(BurnResult, ReadBacksReturnWhatTheyRead) {
  FunctionRig good("pid=2404,bcd=011f,version=0102030405");
  const auto version = ReadChipVersion(good.device, good.waits, good.view, good.ChipCode());
  EXPECT_TRUE(version.ok);
  EXPECT_EQ(version.chipVersion, "01 02 03");
  // Index 1 selects CRC32, as the log line checked below says.
  const auto crc = ReadChipCrc(good.device, good.waits, good.view, good.ChipCode(), 1);
  EXPECT_TRUE(crc.ok);
  EXPECT_TRUE(crc.crc.has_value());
  EXPECT_TRUE(good.view.LogText().starts_with(
      "FW Version(Chip): 01 02 03 \r\nCRC32 has been selected!\r\nRead the Crc: "))
      << good.view.LogText();

  FunctionRig refusing("pid=2404,bcd=011f,stall=GET_FW_VERSION,stall=GET_CRC");
  const auto noVersion = ReadChipVersion(refusing.device, refusing.waits, refusing.view, refusing.ChipCode());
  EXPECT_FALSE(noVersion.ok);
  ASSERT_TRUE(noVersion.failure);
  EXPECT_EQ(noVersion.failure->status, TransferStatus::Refused);
  const auto noCrc = ReadChipCrc(refusing.device, refusing.waits, refusing.view, refusing.ChipCode(), {});
  EXPECT_FALSE(noCrc.ok);
  ASSERT_TRUE(noCrc.failure);
  // Ordinals run on across calls on one device: the refused version request was transfer 1, so the
  // refused checksum request is 2.
  EXPECT_EQ(noCrc.failure->ordinal, 2u);
}

TEST(BurnResult, AnOsdBurnTellsWhetherTheFlashChanged) {
  struct Case {
    const char* board;
    OsdBurnEffect effect;
    std::optional<TransferStatus> status;
  };
  // A refusal at the erase address leaves the flash as it was. One at the data bytes comes later,
  // when the flash already counts as changed, as does a board that vanishes after 40 transfers.
  const Case cases[] = {
      {"pid=2404", OsdBurnEffect::Completed, {}},
      {"pid=2404,stall=ERASE_ADDRESS_BYTE", OsdBurnEffect::FailedUnchanged, TransferStatus::Refused},
      {"pid=2404,stall=DATA_BYTE", OsdBurnEffect::FailedChanged, TransferStatus::Refused},
      {"pid=2404,fail-after=40", OsdBurnEffect::FailedChanged, TransferStatus::Vanished},
  };
  const OsdBurnRequest request{
      {test::OsdFixture("color.txt"), test::OsdFixture("cmd.txt"), test::OsdFixture("font.txt")}, {}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.board);
    FunctionRig rig(c.board);
    test::RecordingOsdView view;
    const OsdBurnResult result = BurnOsdRegions(rig.device, rig.waits, view, request);
    EXPECT_EQ(result.effect, c.effect);
    EXPECT_EQ(result.failure ? std::optional(result.failure->status) : std::nullopt, c.status);
    // A message is there exactly when the burn did not complete.
    EXPECT_EQ(result.message.empty(), result.Completed()) << result.message;
  }
  // Without its texts nothing is sent.
  FunctionRig rig("pid=2404");
  test::RecordingOsdView view;
  const auto nothing = BurnOsdRegions(rig.device, rig.waits, view, {{"", "", ""}, {}});
  // FailedUnchanged above followed a refused transfer; NothingStarted means that none was made,
  // which the chip's own count confirms.
  EXPECT_EQ(nothing.effect, OsdBurnEffect::NothingStarted);
  EXPECT_EQ(rig.Chip()->TransferCount(), 0);
}

}  // namespace
}  // namespace qx
