// The firmware burn, end to end on the emulated chip: what reaches the flash,
// the log, and which waits the trace shows where.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <new>
#include <optional>

#include "programming/CFWUpdate.h"
#include "programming/Checksums.h"
#include "protocol/VendorRequest.h"
#include "support/TestSupport.h"

namespace qx {
namespace {

using test::Board;
using Lines = std::vector<std::string>;

// A view that can act at one point of the burn, on the burn's thread.
class HookedView : public test::RecordingFwView {
 public:
  // The base call runs first, so the recorded event stands before whatever a hook adds. An empty
  // std::function throws when called, hence the test of each hook.
  void EnablePage(bool enabled) override {
    RecordingFwView::EnablePage(enabled);
    if (!enabled && onDisable) onDisable();
    if (enabled && onEnable) onEnable();
  }
  // The text is stored before the throw, so the call that fails still leaves its entry in the
  // history. The guard releases its lock while the exception unwinds, which lets the next burn on
  // the same view go on.
  void SetPercentText(const std::string& text) override {
    RecordingFwView::SetPercentText(text);
    std::lock_guard l(m);
    percentHistory.push_back(text);
    if (throwOnPercent) throw std::bad_alloc();
  }
  std::function<void()> onDisable;
  std::function<void()> onEnable;
  bool throwOnPercent = false;
  // Holds each text in the order it was set, where the base view's percentText is checked only for
  // its final value.
  Lines percentHistory;
};

// `length` bytes of a pattern, padded with 0xFF to a multiple of 32 as the loader does.
std::vector<BYTE> Pattern(int length, int seed = 3) {
  std::vector<BYTE> image(static_cast<std::size_t>(length));
  // The term i / 256 shifts each block of 256 bytes by one, so neighbouring blocks differ and a
  // block stored in the wrong place shows up. With seed 3, byte 0 is 3, byte 1 is 10 and byte 256
  // is 1792 + 3 + 1, cut to 4. The pattern repeats after 64K.
  for (int i = 0; i < length; ++i) image[static_cast<std::size_t>(i)] = static_cast<BYTE>(i * 7 + seed + i / 256);
  return image;
}

// An image for product 0x2202: its origin at bytes 20..23 and its own CRC32 in its last four.
std::vector<BYTE> Image2202(int length, DWORD origin = 0x00020000) {
  auto image = Pattern(length);
  // The origin goes in before the CRC is computed, because the CRC covers these bytes too. The low
  // byte comes first: 0x00020000 is stored as 00 00 02 00.
  for (int i = 0; i < 4; ++i) image[static_cast<std::size_t>(20 + i)] = static_cast<BYTE>(origin >> (8 * i));
  // The CRC covers all but the four bytes that hold it, 252 of a 0x100-byte image. Callers pass a
  // multiple of 32; with another length Load would append 0xFF after the CRC, and it would no
  // longer be the last four bytes.
  const DWORD crc = ComputeCrc32(image.data(), static_cast<DWORD>(length - 4));
  for (int i = 0; i < 4; ++i) image[static_cast<std::size_t>(length - 4 + i)] = static_cast<BYTE>(crc >> (8 * i));
  return image;
}

// One page wired to an emulated chip, with requests and waits recorded in a single trace. Tests
// load an image, change options on the page or view, call Burn and then compare flash, trace and
// log.
struct BurnRig : test::EmulatedRig {
  explicit BurnRig(const std::string& board) : EmulatedRig({Board(board)}) {
    waits.SetTraceSink(&trace);
    // The chip code has to be set before OnDeviceOpened, which picks the memory size from it;
    // 0x0335, for example, selects 54K.
    page.m_wChipCode = Chip()->Spec().bcd;  // what the device selection does
    page.OnDeviceOpened();
    // Drops what the setup may have left in the trace, so that it starts with the burn's first
    // request.
    trace.Clear();
  }
  // Pads the image to whole blocks of 32 and keeps the remainder from before the padding. For 90
  // bytes the remainder is 26 and the buffer grows to 90 + 32 - 26 = 96. A multiple of 32 stays as
  // it is, with remainder 0.
  void Load(std::vector<BYTE> bytes) {
    page.m_nPadRemainder = static_cast<int>(bytes.size() % 32);
    if (page.m_nPadRemainder) bytes.resize(bytes.size() + 32 - static_cast<std::size_t>(page.m_nPadRemainder), 0xFF);
    page.m_nImageLen = static_cast<int>(bytes.size());
    page.m_pImage = std::make_shared<const std::vector<BYTE>>(std::move(bytes));
  }
  // Starts the burn as a click does and waits for its thread, so callers can read the page and the
  // chip without a race. The three checks hold for refused and failed burns as well: the page must
  // be usable again in each case. A burn that never reported its end counts as failed.
  bool Burn() {
    page.OnBnClickedBurn();
    page.JoinBurn();
    EXPECT_FALSE(page.IsBurning());
    EXPECT_TRUE(view.pageEnabled);
    EXPECT_FALSE(view.progressVisible);
    return view.burnEnded.value_or(false);
  }
  Lines LogLines() const {
    Lines lines;
    const std::string text = view.LogText();
    // Only text closed by CR LF becomes a line; a tail without it is left out. Adding 2 steps over
    // the pair.
    for (std::size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
      lines.push_back(text.substr(start, end - start));
    return lines;
  }

  // Members are built in this order and destroyed in reverse, so the clock, the waits and the view
  // exist before the page that works with them and outlast it.
  ManualClock clock;
  CWaits waits{clock};
  HookedView view;
  CFWUpdate page{device, view, waits};
};

// The trace in short: each request by kind with the waits that followed it
// ("byte/100", "packet/10/s1000"; "!" marks a failed one), and runs of equal
// entries as "entry*count".
std::string Shape(const Lines& trace) {
  static const std::map<RequestKind, std::string> names = {
      {RequestKind::ERASE_ADDRESS_BYTE, "erase"}, {RequestKind::DATA_BYTE, "byte"},
      {RequestKind::COUNT_N, "count"},            {RequestKind::DATA_WORD, "word"},
      {RequestKind::DATA_PACKET, "packet"},       {RequestKind::CRC_WRITE, "crc"},
      {RequestKind::CRC_CONFIRM, "confirm"},      {RequestKind::GET_FW_VERSION, "version"},
      {RequestKind::GET_CRC, "getcrc"}};
  std::vector<std::string> entries;
  for (const auto& line : trace) {
    if (line.starts_with("delay ")) {
      // A wait belongs to the request before it, so the trace has to begin with a request: back()
      // on an empty vector is undefined. Both prefixes are six characters long.
      entries.back() += "/" + line.substr(6);
    } else if (line.starts_with("sleep ")) {
      entries.back() += "/s" + line.substr(6);
    } else {
      std::uint8_t b[8];
      // A request line holds the eight setup bytes as 16 hex digits after its first space. The
      // 16-bit fields have their low byte first, so the digits 34 12 give 0x1234.
      for (int i = 0; i < 8; ++i)
        b[i] = static_cast<std::uint8_t>(std::stoi(line.substr(line.find(' ') + 1 + 2 * i, 2), nullptr, 16));
      WINUSB_SETUP_PACKET setup;
      setup.RequestType = b[0];
      setup.Request = b[1];
      setup.Value = static_cast<std::uint16_t>(b[2] | b[3] << 8);
      setup.Index = static_cast<std::uint16_t>(b[4] | b[5] << 8);
      setup.Length = static_cast<std::uint16_t>(b[6] | b[7] << 8);
      // A kind without a short name makes at() throw, so an unexpected request fails the test
      // instead of vanishing from the shape.
      entries.push_back(names.at(*ClassifyRequest(setup)) + (line.ends_with(" fail") ? "!" : ""));
    }
  }
  std::string shape;
  // Entries are equal only if their waits are too. A longer pause after the 32nd byte therefore
  // splits 96 bytes into "byte/100*31 byte/100/s500 byte/100*64".
  for (std::size_t i = 0; i < entries.size();) {
    std::size_t run = 1;
    while (i + run < entries.size() && entries[i + run] == entries[i]) ++run;
    shape += (shape.empty() ? "" : " ") + entries[i] + (run > 1 ? "*" + std::to_string(run) : "");
    i += run;
  }
  return shape;
}

// Puts the 24-bit address together from the low bytes of the first three words, highest part
// first: 00, 7F, FF give 0x007FFF. A record that is too short yields 0xFFFFFFFF, which no 24-bit
// address can equal.
DWORD RecordAddress(const std::vector<std::uint16_t>& record) {
  if (record.size() < 3) return 0xFFFFFFFF;
  return DWORD(record[0] & 0xFF) << 16 | DWORD(record[1] & 0xFF) << 8 | DWORD(record[2] & 0xFF);
}

struct EndToEnd {
  const char* name;
  const char* board;
  // Passed to the page's two combo handlers: 0 is CRC8 and 1 is CRC32, then 0 is Main and 1 is
  // Backup.
  int crcType, burnType;
  std::vector<BYTE> image;
  BYTE largeImage;
  DWORD flashAt;           // where the image lands; none for no data
  // In most cases the record sits at the end of the selected memory: CRC8 at its last byte, CRC32
  // in its last four. For 24K with CRC32 that is 0x6000 - 4 = 0x005FFC, and Backup adds 0x040000.
  DWORD checksumAddress;   // the checksum record's address
  const char* shape;
  Lines log;               // a line ending in '*' matches by its start
  bool completed;
};

// ASSERT_EQ leaves only this helper when the counts differ, which keeps the loop from indexing
// past the shorter list; the calling test goes on. An empty expected line is tested first because
// back() needs a character.
void ExpectLog(const Lines& actual, const Lines& expected) {
  ASSERT_EQ(actual.size(), expected.size()) << ::testing::PrintToString(actual);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const auto& want = expected[i];
    if (!want.empty() && want.back() == '*')
      EXPECT_EQ(actual[i].substr(0, want.size() - 1), want.substr(0, want.size() - 1));
    else
      EXPECT_EQ(actual[i], want);
  }
}

// Lies above any 24-bit flash address, so it can't be mistaken for a place where an image lands.
constexpr DWORD kNoData = 0xFFFFFFFF;

TEST(Burn, EndToEndOnTheEmulatedChip) {
  const char* v3 = "FW Version(Chip): 01 00 00 ";
  // The shapes follow from the padded length. 60 bytes become 64, which are 16 words in two blocks
  // of eight, with a count before each block and one more after the last. 0x10020 bytes are 2049
  // packets of 32, the first followed by a longer sleep. A CRC8 record takes four crc requests and
  // a CRC32 record five.
  const EndToEnd cases[] = {
      {"byte stream, CRC8, Main, a product without verification", "pid=1234,bcd=011f", 0, 0, Pattern(90), 0, 0,
       0x007FFF, "version erase*3 byte/100*31 byte/100/s500 byte/100*64 crc/1000*3 crc",
       {v3, "Start to write crc8...", "FW Write Completed!"}, true},
      {"word stream, CRC32, Main, 0x2404 verifies and confirms", "pid=2404,bcd=0217", 1, 0, Pattern(60), 0, 0,
       0x005FFC,
       "version erase*3 count/100 word/100*7 word/100/s500 count/100 word/100*8 count/100 crc*4 crc/s5 getcrc "
       "confirm",
       {v3, "Start to write crc32...", "FW Write Completed!", "Read the Crc: *", "CRC Verification Successful"},
       true},
      {"packet stream, CRC8, Backup, 0x2404 verifies", "pid=2404,bcd=0323", 0, 1, Pattern(96), 0, 0x040000,
       0x048FFF, "version erase*3 packet/10/s1000 packet/10/500*2 crc/1000*3 crc/s5 getcrc",
       {v3, "Start to write crc8...", "FW Write Completed!", "Read the Crc: *", "CRC Verification Successful"},
       true},
      {"0x2404, large image loaded before any burn: the chip answers over its memory extended with 0xFF",
       "pid=2404,bcd=011f", 0, 0, Pattern(0x7FE0), 0, 0, 0x007FFF,
       "version erase*3 byte/100*31 byte/100/s500 byte/100*32704 crc/1000*3 crc/s5 getcrc",
       {v3, "Start to write crc8...", "FW Write Completed!", "Read the Crc: *", "CRC Verification Successful"},
       true},
      {"0x2202: four erases, origin checked, CRC32 from the image", "pid=2202,bcd=033f,version=0102030405", 1, 0,
       Image2202(0x100), 0, 0x020000, 0x00FFFC,
       "version erase*12 packet/10/s1000 packet/10/500*7 crc*4 crc/s5 getcrc confirm",
       {"FW Version(Chip): 01 02 03 04 05 00 00 00 00 00 00 00 00 00 00 00 ", "Start to write crc32...",
        "FW Write Completed!", "Read the Crc: *", "CRC Verification Successful"},
       true},
      {"0x2207, image above 64K: memory size forced to 256K, CRC8 at 0xFFFF", "pid=2207,bcd=0300", 0, 0,
       Pattern(0x10020), 0, 0, 0x00FFFF, "version erase*3 packet/10/s4000 packet/10/500*2048 crc/1000*3 crc",
       {v3, "Start to write crc8...", "FW Write Completed!"}, true},
      {"0x8846, word stream, CRC32, Backup", "pid=8846,bcd=0200", 1, 1, Pattern(64), 0, 0x040000, 0x047FFC,
       "version erase*3 count/100 word/100*7 word/100/s500 count/100 word/100*8 count/100 crc*5",
       {v3, "Start to write crc32...", "FW Write Completed!"}, true},
      {"a device that corrupts one byte fails verification", "pid=2404,bcd=031f,corrupt=21", 0, 0, Pattern(96), 0,
       kNoData, 0x007FFF, "version erase*3 packet/10/s500 packet/10/500*2 crc/1000*3 crc/s5 getcrc",
       {v3, "Start to write crc8...", "FW Write Completed!", "Read the Crc: *", "CRC Verification fail"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BurnRig rig(c.board);
    // The options go through the page's own handlers, on the same path as a choice in the window.
    rig.page.OnCbnSelchangeCrc(c.crcType);
    rig.page.OnCbnSelchangeBurnType(c.burnType);
    rig.Load(c.image);
    rig.page.m_bLargeImage = c.largeImage;
    rig.view.events.clear();

    EXPECT_EQ(rig.Burn(), c.completed);

    const auto& image = *rig.page.m_pImage;
    // The case with a corrupted byte has no address to compare, since its flash differs from the
    // image on purpose.
    if (c.flashAt != kNoData) {
      EXPECT_EQ(rig.Chip()->ReadFlash(c.flashAt, static_cast<DWORD>(image.size())), image);
    } else if (c.completed) {
      EXPECT_EQ(rig.Chip()->ReadFlash(0, 0x100), std::vector<BYTE>(0x100, 0xFF));
    }
    EXPECT_EQ(RecordAddress(rig.Chip()->ChecksumRecord()), c.checksumAddress);
    EXPECT_EQ(Shape(rig.trace.Lines()), c.shape);
    ExpectLog(rig.LogLines(), c.log);
    EXPECT_TRUE(rig.view.Boxes().empty());
    // A failed verification is not held to these end values.
    if (c.completed) {
      EXPECT_EQ(rig.view.progress, 100);
      EXPECT_EQ(rig.view.percentText, "");
      EXPECT_EQ(rig.page.m_byCrc8, 0);  // a completed burn clears its checksums
      EXPECT_EQ(rig.page.m_dwCrc32, 0u);
    }
  }
}

// Product 0x2404 with CRC8 compares the chip's answer with the second CRC8 for
// images of 0x7FE0 bytes or more; on the emulated chip every correct burn
// verifies, whether or not the image reaches the checksum address, and a byte
// stored altered still fails. 0x7FC1 to 0x7FDF bytes arrive padded to 0x7FE0,
// which the chip answers like 0x7FE0 bytes: the host, expecting the plain
// CRC8 there, reports a failure.
TEST(Burn, SecondCrc8AgreesAtTheChecksumAddress) {
  struct Case {
    const char* board;
    int length;
    bool verified;
  };
  // The lengths sit around the limit of 0x7FE0. 0x7FC0 is already a multiple of 32 and stays below
  // it, while 0x7FC1 has remainder 1 and grows by 31 to exactly 0x7FE0. The corrupted offsets hit
  // the first byte, the last byte of an image before padding, the checksum address itself and, on
  // the 64K+192K chip, bytes inside the covered first 64K.
  const Case cases[] = {
      {"pid=2404,bcd=031f", 0x7FC0, true},
      {"pid=2404,bcd=031f", 0x7FC1, false},
      {"pid=2404,bcd=031f", 0x7FDF, false},
      {"pid=2404,bcd=031f", 0x7FE0, true},
      {"pid=2404,bcd=031f", 0x7FE1, true},
      {"pid=2404,bcd=031f", 0x7FFF, true},
      {"pid=2404,bcd=031f", 0x8000, true},
      {"pid=2404,bcd=031f,corrupt=7fdf", 0x7FE0, false},
      {"pid=2404,bcd=031f,corrupt=7ffe", 0x7FFF, false},
      {"pid=2404,bcd=031f,corrupt=7fff", 0x8000, false},
      {"pid=2404,bcd=031f,corrupt=0", 0x8000, false},
      {"pid=2404,bcd=033f", 0x10000, true},  // 64K: the image fills the memory
      {"pid=2404,bcd=033f", 0xC000, true},
      {"pid=2404,bcd=03ff", 0x10000, true},  // 64K+192K: the checksum covers the first 64K
      {"pid=2404,bcd=03ff", 0x10020, true},
      {"pid=2404,bcd=03ff", 0x30000, true},
      {"pid=2404,bcd=03ff,corrupt=ffff", 0x10020, false},
      {"pid=2404,bcd=03ff,corrupt=1234", 0x10020, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.board) + " " + std::to_string(c.length));
    BurnRig rig(c.board);
    rig.Load(Pattern(c.length));
    EXPECT_EQ(rig.Burn(), c.verified);
    // Each case gets as far as verification, so the log has a last line and that line is the
    // verdict.
    EXPECT_EQ(rig.LogLines().back(), c.verified ? "CRC Verification Successful" : "CRC Verification fail");
  }
}

// For product 0x2207 the burn sets the size itself: 64K for this small image, against 256K for one
// above 64K. The page must show that size and the product flags after the burn has ended.
// Verification is off, so no getcrc follows the record.
TEST(Burn, ProductFlagsAndTheForcedMemorySizeOutliveTheBurn) {
  BurnRig rig("pid=2207,bcd=0117");  // 24K selected from the chip code; this product ignores it
  rig.Load(Pattern(0x100));
  EXPECT_TRUE(rig.Burn());
  EXPECT_EQ(rig.page.m_nMemSize, 0x10000);
  EXPECT_TRUE(rig.page.m_bPid2207);
  EXPECT_FALSE(rig.page.m_bVerifyCrc);
  EXPECT_EQ(Shape(rig.trace.Lines()), "version erase*3 byte/100*31 byte/100/s1000 byte/100*224 crc/1000*3 crc");
}

// One way for a burn to fail, or in the last case to finish despite a wrong length.
struct Failure {
  const char* name;
  const char* board;
  // Runs on a rig whose device is already opened, so it can close that device or change what the
  // opening selected.
  std::function<void(BurnRig&)> setUp;
  Lines log;
  Lines boxes;
  // Empty when the burn was stopped before its first request.
  const char* shape;  // what reached the device
};

// Unsuitable input is refused with a message box and an empty trace, before anything is erased.
// Once the burn runs, a failure leaves its line in the log and no box, and the shape ends at the
// request that failed.
TEST(Burn, FailuresStopWithTheirLineAndSendNothingMore) {
  const auto image = [](int length) { return [length](BurnRig& r) { r.Load(Pattern(length)); }; };
  // Sets buffer and length separately and without padding, which Load can't do. That allows an
  // empty image, one of 16 bytes, and 8 bytes that claim to be 0x8000.
  const auto loaded = [](std::vector<BYTE> bytes, int length) {
    return [bytes, length](BurnRig& r) {
      r.page.m_pImage = std::make_shared<const std::vector<BYTE>>(bytes);
      r.page.m_nImageLen = length;
    };
  };
  const char* v3 = "FW Version(Chip): 01 00 00 ";
  const char* v16 = "FW Version(Chip): 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 ";
  // The fail-after number is how many requests succeed. With 40 these are the version, 3 erases
  // and 36 bytes, so the 37th byte fails. With 13 they are the version, 3 erases, one count and 8
  // words, so the second count fails.
  const Failure cases[] = {
      {"no device", "pid=1234,bcd=011f", [](BurnRig& r) { r.Load(Pattern(64)); r.device.Close(); },
       {"Get FW Version(Chip) Failed!"}, {}, ""},
      {"version read fails", "pid=1234,bcd=011f,stall=GET_FW_VERSION", image(64),
       {"Get FW Version(Chip) Failed!"}, {}, "version!"},
      {"erase fails", "pid=1234,bcd=011f,stall=ERASE_ADDRESS_BYTE", image(64),
       {v3, "Send \" Erase Command\" Failed!"}, {}, "version erase!"},
      {"data fails", "pid=1234,bcd=011f,fail-after=40", image(64), {v3, "FW Write Aborted!"}, {},
       "version erase*3 byte/100*31 byte/100/s500 byte/100*4 byte!"},
      {"block count fails", "pid=1234,bcd=021f,fail-after=13", image(64), {v3, "Send Count N Failed!"}, {},
       "version erase*3 count/100 word/100*7 word/100/s500 count!"},
      {"checksum record fails", "pid=1234,bcd=031f,stall=CRC_WRITE", image(64),
       {v3, "Start to write crc8...", "Write CRC Failed!"}, {}, "version erase*3 packet/10/s500 packet/10/500 crc!"},
      {"CRC read fails", "pid=2404,bcd=031f,stall=GET_CRC", image(64),
       {v3, "Start to write crc8...", "FW Write Completed!", "Read Crc fail"}, {},
       "version erase*3 packet/10/s500 packet/10/500 crc/1000*3 crc/s5 getcrc!"},
      {"confirmation fails after a verified CRC32", "pid=2404,bcd=031f,stall=CRC_CONFIRM",
       [](BurnRig& r) { r.page.m_nCrcType = 1; r.Load(Pattern(64)); },
       {v3, "Start to write crc32...", "FW Write Completed!", "Read the Crc: *", "CRC Verification Successful",
        "Send CRC Confirm Failed!"},
       {}, "version erase*3 packet/10/s500 packet/10/500 crc*4 crc/s5 getcrc confirm!"},
      {"0x2202 image from the backup bank", "pid=2202,bcd=033f", [](BurnRig& r) { r.Load(Image2202(64, 0x40000)); },
       {v16, "This is a backup program!"}, {}, "version"},
      {"memory size mismatch", "pid=1234,bcd=011f",
       [](BurnRig& r) { r.Load(Pattern(64)); r.page.OnCbnSelchangeMemSize(0, "24K"); }, {},
       {"Memory Size MisMatch!"}, ""},
      {"file too big for a chip that states its size", "pid=1234,bcd=03ff", image(0x40020), {}, {"FW File too big!"},
       ""},
      {"file larger than the selected size", "pid=1234,bcd=011f", image(0x8020), {},
       {"The file size greater than the selected size!"}, ""},
      {"file too big for product 0x2207", "pid=2207,bcd=0300", image(0x40020), {}, {"FW File too big!"}, ""},
      {"file too big for product 0x2202", "pid=2202,bcd=0300", [](BurnRig& r) { r.Load(Image2202(0x40020)); }, {},
       {"FW File too big!"}, ""},
      // A chip without a stream mode would be erased and sent no image.
      {"chip code 0x0400", "pid=1234,bcd=0400", image(64), {},
       {"不支持这种芯片（芯片代码 0x0400）：没有擦除，也没有写入"}, ""},
      {"chip code 0xFFFF on a product that skips the size check", "pid=8846,bcd=ffff", image(64), {},
       {"不支持这种芯片（芯片代码 0xFFFF）：没有擦除，也没有写入"}, ""},
      {"chip code 0x0420 on a product with its own memory size", "pid=2207,bcd=0420", image(64), {},
       {"不支持这种芯片（芯片代码 0x0420）：没有擦除，也没有写入"}, ""},
      {"no file", "pid=1234,bcd=011f", [](BurnRig&) {}, {}, {"Please select a file"}, ""},
      {"empty image", "pid=1234,bcd=011f", loaded({}, 0), {}, {"The file is empty!"}, ""},
      {"0x2202 image too short for its origin", "pid=2202,bcd=011f", loaded(std::vector<BYTE>(16), 16), {},
       {"Please select a file"}, ""},
      {"a length beyond the buffer is not read past it", "pid=1234,bcd=011f",
       loaded(std::vector<BYTE>(8), 0x8000), {v3, "Start to write crc8...", "FW Write Completed!"}, {},
       "version erase*3 byte/100*8 crc/1000*3 crc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BurnRig rig(c.board);
    c.setUp(rig);
    rig.view.events.clear();
    const bool completed = rig.Burn();
    // Without verification the completion line is the last one, and only then does a case here
    // count as completed. If the CRC read or the confirmation fails, another line follows and the
    // burn reports failure although the data was written.
    EXPECT_EQ(completed, !c.log.empty() && c.log.back() == "FW Write Completed!");
    ExpectLog(rig.LogLines(), c.log);
    EXPECT_EQ(rig.view.Boxes(), c.boxes);
    EXPECT_EQ(Shape(rig.trace.Lines()), c.shape);
    // The end is reported last, also for a burn that was refused before it began.
    EXPECT_EQ(rig.view.events.back(), (std::pair<std::string, std::string>{"ended", completed ? "1" : "0"}));
  }
}

// With 3200 bytes one percent is 32 bytes. Progress is set only while the whole percentage is a
// multiple of 5: byte 159 is still 4 % and sets nothing, bytes 160 to 191 are 5 %, and byte 192 is
// 6 %.
TEST(Burn, ProgressEveryFivePercentWithItsText) {
  BurnRig rig("pid=1234,bcd=0100");
  rig.Load(Pattern(3200));
  rig.view.events.clear();
  EXPECT_TRUE(rig.Burn());
  const auto& history = rig.view.progressHistory;
  EXPECT_EQ(std::count(history.begin(), history.end(), 0), 1 + 31);  // the reset, then bytes 1 to 31
  EXPECT_EQ(std::count(history.begin(), history.end(), 5), 32);      // bytes 160 to 191
  EXPECT_EQ(std::count(history.begin(), history.end(), 100), 2);     // byte 3200, then the end
  EXPECT_EQ(std::count(history.begin(), history.end(), 3), 0);
  EXPECT_TRUE(std::is_sorted(history.begin(), history.end()));
  const auto& texts = rig.view.percentHistory;
  EXPECT_EQ(texts.front(), "  0 %");
  // Entries 0 to 30 come from bytes 1 to 31, so entry 31 belongs to byte 160, the next one that
  // reports.
  EXPECT_EQ(texts[31], "  5 %");
  EXPECT_EQ(texts[texts.size() - 2], "100 %");
  EXPECT_EQ(texts.back(), "");
}

// The two packet fields cap the data at 42 of the 96 loaded bytes. The first 32 make a full block
// of eight words and the other 10 make three, the last one filled with two 0xFF bytes. No count
// follows this unfinished block.
TEST(Burn, PacketFieldsLimitTheBytesSent) {
  BurnRig rig("pid=1234,bcd=021f");
  rig.Load(Pattern(96));
  rig.view.packetSize = "42";
  rig.view.packetNum = "1";
  EXPECT_TRUE(rig.Burn());
  // 42 bytes are 11 words, the last one completed with 0xFF.
  auto expected = Pattern(42);
  expected.resize(44, 0xFF);
  EXPECT_EQ(rig.Chip()->ReadFlash(0, 44), expected);
  EXPECT_EQ(Shape(rig.trace.Lines()),
            "version erase*3 count/100 word/100*7 word/100/s500 count/100 word/100*3 crc/1000*3 crc");

  BurnRig empty("pid=1234,bcd=011f");
  empty.Load(Pattern(64));
  empty.view.packetSize = "";
  empty.view.packetNum = "";
  // With both fields empty there is no cap, and all 64 bytes are sent.
  EXPECT_TRUE(empty.Burn());
  EXPECT_EQ(empty.view.packetSize, "32");  // an empty Packet Size is put back to 32
  EXPECT_EQ(empty.Chip()->ReadFlash(0, 64), *empty.page.m_pImage);
}

// The burn must work from copies taken at the start. If it read the page or the device again, the
// flash, the record's address or its length would follow the new values.
TEST(Burn, WorksOnWhatItWasGivenWhenItStarted) {
  BurnRig rig("pid=2404,bcd=031f");
  rig.Load(Pattern(96));
  // Keeps the first image alive for the comparison, as the hook replaces the page's pointer.
  const auto original = rig.page.m_pImage;
  // Stays at 1 only if the nested click starts nothing: a second burn would disable the page and
  // run the hook again.
  int secondBurns = 0;
  rig.view.onDisable = [&] {
    // Meanwhile on the window thread: a new file, other options, another device.
    rig.page.m_pImage = std::make_shared<const std::vector<BYTE>>(Pattern(64, 99));
    rig.page.m_nImageLen = 64;
    rig.page.m_nCrcType = 1;
    rig.page.m_nBurnType = 1;
    rig.page.m_wChipCode = 0x0100;
    rig.device.m_wPid = 0x1234;
    rig.page.OnBnClickedBurn();  // refused while a burn runs
    ++secondBurns;
  };
  EXPECT_TRUE(rig.Burn());
  EXPECT_EQ(secondBurns, 1);
  EXPECT_EQ(rig.Chip()->ReadFlash(0, 96), *original);
  // The Main address with CRC8; the Backup option set meanwhile would have added 0x040000.
  EXPECT_EQ(RecordAddress(rig.Chip()->ChecksumRecord()), 0x007FFFu);
  EXPECT_EQ(rig.Chip()->ChecksumRecord().size(), 4u);  // a CRC8 record
  EXPECT_TRUE(rig.page.m_bPid2404);
}

// A burn normally hands its memory size and product flags back to the page. When another device
// was opened in the meantime, those members belong to the new device and must stay as its opening
// set them. 54K is 54 * 1024 = 0xD800.
TEST(Burn, ADeviceOpenedDuringTheBurnKeepsItsOwnOptions) {
  BurnRig rig("pid=2207,bcd=0117");
  rig.Load(Pattern(0x100));
  rig.view.onDisable = [&] {
    // The main window opens another board meanwhile: its chip states 54K.
    rig.device.m_wPid = 0x1234;
    rig.page.m_wChipCode = 0x0335;
    rig.page.OnDeviceOpened();
  };
  EXPECT_TRUE(rig.Burn());
  EXPECT_EQ(rig.view.memSizeSelection, 3);
  EXPECT_EQ(rig.page.m_nMemSize, 0xD800);  // not the burn's forced 64K
  EXPECT_FALSE(rig.page.m_bPid2207);
}

// Once the page is usable again, its members hold the burn's results and a
// new burn can start; the view hears of the end after that.
TEST(Burn, ThePageIsEnabledOnlyOnceTheResultsAreBackAndAnotherBurnCanStart) {
  BurnRig rig("pid=2404,bcd=031f");
  rig.Load(Pattern(96));
  // Being optional, these also show whether the hook ran at all: an unset value equals neither
  // true nor false.
  std::optional<bool> burningAtEnable, completedAtEnable;
  BYTE pid2404AtEnable = 0;
  rig.view.onEnable = [&] {
    burningAtEnable = rig.page.IsBurning();
    completedAtEnable = rig.page.BurnCompleted();
    pid2404AtEnable = rig.page.m_bPid2404;
  };
  rig.view.events.clear();
  EXPECT_TRUE(rig.Burn());
  EXPECT_EQ(burningAtEnable, false);
  EXPECT_EQ(completedAtEnable, true);
  EXPECT_EQ(pid2404AtEnable, 1);
  const auto& events = rig.view.events;
  // Stops the test before size() - 2 could wrap around on a shorter list.
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[events.size() - 2], (std::pair<std::string, std::string>{"enable", "1"}));
  EXPECT_EQ(events.back(), (std::pair<std::string, std::string>{"ended", "1"}));
}

// An exception that left the thread's function would end the whole process, so the burn has to
// catch it, show it in a box and still enable the page, which Burn checks.
TEST(Burn, AnExceptionEndsTheBurnWithItsMessage) {
  BurnRig rig("pid=1234,bcd=011f");
  rig.Load(Pattern(64));
  rig.view.throwOnPercent = true;
  EXPECT_FALSE(rig.Burn());
  EXPECT_EQ(rig.view.Boxes(), Lines{"发生异常错误"});
  EXPECT_EQ(rig.view.LogText().find("FW Write Completed!"), std::string::npos);
  // The same page burns again once the cause is gone.
  rig.view.throwOnPercent = false;
  EXPECT_TRUE(rig.Burn());
}

}  // namespace
}  // namespace qx
