// The burn sequence: the check against the opened chip, the erase, the image
// stream in the chip's mode, the checksum record and the read-back comparison.
// Where it sits in an image's journey: docs/architecture.md.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "i18n/Translate.h"
#include "image/MemorySizes.h"
#include "programming/DialogInt.h"
#include "programming/FirmwareBurn.h"
#include "programming/FwFitCheck.h"
#include "programming/FwPageSetup.h"
#include "programming/FwRequests.h"
#include "protocol/Products.h"
#include "protocol/VendorRequest.h"

namespace qx {
namespace {

// Runs one firmware burn against the opened chip and reports how far it got. RunFirmwareBurn hands
// the context and page data to a BurnRun, which runs PreBurnCheck, then the stages of
// BurnFirmware, stopping at the first that fails. FinishResult derives the effect on the flash
// from the stage last entered and the failed transfer's ordinal, so a stage has to be entered
// before its first request. FwPageData is the shared state: the checks set the product flags in it
// that steer the erase and the verification.
constexpr int kLargestFlash = 0x40000;
constexpr int k64K = 0x10000;
constexpr int kOriginOffset = 20;  // product 0x2202: where the image states its flash origin
constexpr DWORD kMainOrigin2202 = 0x00020000;
constexpr int kPacketGapUs = 500;
constexpr int kReadBackPauseMs = 5;

enum class BurnMode { Byte, Word, Packet, None };

// The high byte of the chip code picks the mode: 0x023F streams words, 0x0300 streams packets, and
// 0x0400 upward has no mode. Codes below 0x0100 also count as Byte.
BurnMode ModeOf(WORD chipCode) {
  if (chipCode < 0x0200) return BurnMode::Byte;
  if (chipCode < 0x0300) return BurnMode::Word;
  if (chipCode < 0x0400) return BurnMode::Packet;
  return BurnMode::None;
}

// Fills `buffer` with 0xFF and copies the image bytes from `offset` that lie below `total`.
template <std::size_t N>
void FillUnit(std::array<BYTE, N>& buffer, const std::vector<BYTE>& image, long long offset, long long total) {
  buffer.fill(0xFF);
  // For a 70-byte total, the packet at offset 64 copies 6 bytes and keeps 26 of 0xFF. The caller
  // keeps total within the image, since only total bounds the copy.
  const long long count = std::clamp<long long>(total - offset, 0, static_cast<long long>(N));
  std::memcpy(buffer.data(), image.data() + offset, static_cast<std::size_t>(count));
}

// Bounds the stated length by the bytes actually held, because the stream loops index the image by
// this length.
int BurnImageLength(const FwPageData& data) {
  if (!data.m_pImage) return 0;
  return std::clamp(data.m_nImageLen, 0, static_cast<int>(data.m_pImage->size()));
}

// Images the sequence cannot use are refused before any request.
BOOL AcceptImage(FwBurnContext& ctx, FwPageData& data, int length) {
  // Product 0x2202 reads the image's origin and its checksum from the image itself.
  // A file was selected, and it held nothing: saying to select one would
  // send the operator looking for a different mistake.
  if (data.m_pImage && length == 0) {
    ctx.MessageBox(Tr("CFWUpdate", "The file is empty!"));
    return 0;
  }
  if (!data.m_pImage || (data.m_bPid2202 && length < kOriginOffset + 4)) {
    ctx.MessageBox(Tr("CFWUpdate", "Please select a file"));
    return 0;
  }
  // 0x2202's four erases cover 256 KiB from 0x020000, and 0x2207's flash holds
  // 256 KiB, whatever the chip states.
  if ((data.m_bPid2202 || data.m_bPid2207) && length > kLargestFlash) {
    ctx.MessageBox(Tr("CFWUpdate", "FW File too big!"));
    return 0;
  }
  return CheckImageFit(ctx, data, data.m_pImage->data(), length);
}

// The origin is stored least significant byte first: 00 00 02 00 gives 0x00020000. AcceptImage
// must have passed, since it guarantees the 24 bytes this needs.
DWORD ImageOrigin(const FwPageData& data) {
  const BYTE* origin = data.m_pImage->data() + kOriginOffset;
  return DWORD(origin[0]) | DWORD(origin[1]) << 8 | DWORD(origin[2]) << 16 | DWORD(origin[3]) << 24;
}

// One run of the sequence: the stages it entered, and the result it builds.
class BurnRun {
 public:
  BurnRun(FwBurnContext& ctx, FwPageData& data) : m_ctx(ctx), m_data(data) {}

  FwBurnResult Run();

 private:
  void BurnFirmware();
  BOOL StreamImage(long long total, int packetSize, int kb);
  BOOL StreamBytes(long long total, int packetSize, int kb);
  BOOL StreamWords(long long total, int kb);
  BOOL StreamPackets(long long total, int kb);
  void ReportProgress(long long done, long long total);
  BOOL VerifyCrc();
  void EnterStage(FwBurnStage stage);
  void FinishResult();

  FwBurnContext& m_ctx;
  FwPageData& m_data;
  FwBurnResult m_result;
  bool m_completed = false;
  std::uint64_t m_stageFirstTransfer = 0;  // the connection's count when the stage began
  std::uint64_t m_burnFirstTransfer = 0;
};

FwBurnResult BurnRun::Run() {
  m_data.m_readings = {};
  m_burnFirstTransfer = m_ctx.device.TransferCount() + 1;
  EnterStage(FwBurnStage::Check);
  // SetProductFlag only ever sets a flag, so those of a previously opened product are cleared
  // before PreBurnCheck sets the current one.
  m_data.m_bPid2207 = m_data.m_bPid2404 = m_data.m_bPid2202 = 0;
  try {
    if (!PreBurnCheck(m_ctx, m_data)) {
      FinishResult();
      return m_result;
    }
  } catch (...) {
    m_ctx.MessageBox(BurnExceptionMessage());
    FinishResult();
    return m_result;
  }
  m_ctx.view.EnablePage(false);
  m_ctx.view.ShowProgress(true);
  try {
    BurnFirmware();
  } catch (...) {
    m_completed = false;
    m_ctx.MessageBox(BurnExceptionMessage());
  }
  FinishResult();
  return m_result;
}

void BurnRun::BurnFirmware() {
  IFwPageView& view = m_ctx.view;
  const long long packetSize = DialogInt(view.PacketSizeText());
  const long long packetNum = DialogInt(view.PacketNumText());
  const int length = BurnImageLength(m_data);
  const long long wanted = packetNum * packetSize;
  // A zero in either field means the whole image. Size 32 with number 10 streams at most 320
  // bytes, cut to the image's length when that is shorter.
  const long long total = wanted == 0 ? length : std::min<long long>(wanted, length);
  if (!AcceptImage(m_ctx, m_data, length)) return;
  EnterStage(FwBurnStage::VersionRead);
  if (!ReadFwVersion(m_ctx, m_data, kValueFwVersion)) {
    m_ctx.AppendLog("Get FW Version(Chip) Failed!\r\n");
    return;
  }
  if (m_data.m_bPid2202 && ImageOrigin(m_data) != kMainOrigin2202) {
    m_ctx.AppendLog("This is a backup program!\r\n");
    return;
  }
  EnterStage(FwBurnStage::Erase);
  if (!(m_data.m_bPid2202 ? EraseBlocks2202(m_ctx) : EraseImageArea(m_ctx, m_data))) {
    m_ctx.AppendLog("Send \" Erase Command\" Failed!\r\n");
    return;
  }
  EnterStage(FwBurnStage::Stream);
  view.SetProgressPos(0);
  if (!StreamImage(total, static_cast<int>(packetSize), m_data.m_nMemSize / 1024)) return;
  EnterStage(FwBurnStage::Checksum);
  if (!(m_data.m_nCrcType == 1 ? WriteCrc32(m_ctx, m_data) : WriteCrc8(m_ctx, m_data))) {
    // The chip holds no valid checksum: the burn has not completed.
    m_ctx.AppendLog("Write CRC Failed!\r\n");
    return;
  }
  // Copied once the chip has accepted the record, and before the checksum fields are zeroed below.
  m_data.m_readings.crcWritten = m_data.m_nCrcType == 1 ? m_data.m_dwCrc32 : m_data.m_byCrc8;
  m_ctx.AppendLog("FW Write Completed!\r\n");
  if (m_data.m_bVerifyCrc) EnterStage(FwBurnStage::Verify);
  // A product without read-back counts as completed here, while FinishResult still leaves the
  // result's verified false.
  const bool verified = !m_data.m_bVerifyCrc || VerifyCrc();
  m_data.m_byCrc8 = m_data.m_byCrc8Alt = 0;
  m_data.m_dwCrc32 = 0;
  // Set after the last log line, because AppendLog puts the bar back to 0.
  view.SetProgressPos(100);
  view.SetPercentText("");
  m_completed = verified;
  if (verified) EnterStage(FwBurnStage::Done);
}

// Records the ordinal the next transfer will get: after 6 transfers the stage's first is 7.
// FinishResult compares it with the failure's ordinal to recognise a refused first erase.
void BurnRun::EnterStage(FwBurnStage stage) {
  m_result.stage = stage;
  m_stageFirstTransfer = m_ctx.device.TransferCount() + 1;
}

void BurnRun::FinishResult() {
  FwBurnResult& r = m_result;
  r.memSize = m_data.m_nMemSize;
  r.crc32 = m_data.m_nCrcType == 1;
  r.backup = m_data.m_nBurnType == 1;
  r.imageLength = static_cast<std::size_t>(std::max(m_data.m_nImageLen, 0));
  r.chipVersion = m_data.m_readings.chipVersion;
  r.crcWritten = m_data.m_readings.crcWritten;
  r.crcRead = m_data.m_readings.crcReported;
  r.failure.reset();
  if (m_completed) {
    r.effect = FwFlashEffect::Completed;
    r.verified = m_data.m_bVerifyCrc && r.crcRead.has_value();
    return;
  }
  r.verified = false;
  r.message = m_ctx.said;
  r.failure = m_ctx.device.FailureSince(m_burnFirstTransfer);
  switch (r.stage) {
    case FwBurnStage::Check:
      r.effect = FwFlashEffect::NothingStarted;
      break;
    case FwBurnStage::VersionRead:
      r.effect = FwFlashEffect::FailedUnchanged;
      break;
    // If the stage began at ordinal 7, a failure at 7 leaves the flash unchanged, while one at 8
    // means an earlier erase request went through. With no failed transfer recorded, the flash
    // counts as changed.
    case FwBurnStage::Erase:
      // Only a refused first erase request leaves the flash as it was.
      r.effect = r.failure && r.failure->ordinal == m_stageFirstTransfer ? FwFlashEffect::FailedUnchanged
                                                                          : FwFlashEffect::FailedChanged;
      break;
    default:
      r.effect = FwFlashEffect::FailedChanged;
  }
}

BOOL BurnRun::StreamImage(long long total, int packetSize, int kb) {
  switch (ModeOf(m_data.m_wChipCode)) {
    case BurnMode::Byte:
      return StreamBytes(total, packetSize, kb);
    case BurnMode::Word:
      return StreamWords(total, kb);
    case BurnMode::Packet:
      return StreamPackets(total, kb);
    case BurnMode::None:
      break;
  }
  return 1;
}

BOOL BurnRun::StreamBytes(long long total, int packetSize, int kb) {
  const auto& image = *m_data.m_pImage;
  for (long long i = 0; i < total; ++i) {
    if (!WriteDataByte(m_ctx, image[static_cast<std::size_t>(i)])) {
      m_ctx.AppendLog("FW Write Aborted!\r\n");
      return 0;
    }
    if (i + 1 == packetSize) WaitAfterFirstPacket(m_ctx, kb);
    ReportProgress(i + 1, total);
  }
  return 1;
}

BOOL BurnRun::StreamWords(long long total, int kb) {
  // Rounds up so the tail is sent: 70 bytes make 18 words, the last with 2 image bytes and 2 of
  // 0xFF.
  const long long words = total / 4 + (total % 4 ? 1 : 0);
  int blocks = 0;
  if (!SendCountN(m_ctx, blocks)) {
    m_ctx.AppendLog("Send Count N Failed!\r\n");
    return 0;
  }
  std::array<BYTE, 4> word;
  for (long long j = 0; j < words; ++j) {
    FillUnit(word, *m_data.m_pImage, 4 * j, total);
    if (!WriteDataWord(m_ctx, word.data())) {
      m_ctx.AppendLog("FW Write Aborted!\r\n");
      return 0;
    }
    if (j + 1 == 8) WaitAfterFirstPacket(m_ctx, kb);
    // The count goes up after every eighth word, 32 bytes: 20 words send counts 0, 1 and 2. The &&
    // keeps blocks from advancing on the other words.
    if ((j + 1) % 8 == 0 && !SendCountN(m_ctx, ++blocks)) {
      m_ctx.AppendLog("Send Count N Failed!\r\n");
      return 0;
    }
    ReportProgress(j + 1, words);
  }
  return 1;
}

BOOL BurnRun::StreamPackets(long long total, int kb) {
  const long long packets = total / 32 + (total % 32 ? 1 : 0);
  std::array<BYTE, kPacketSize> packet;
  for (long long k = 0; k < packets; ++k) {
    FillUnit(packet, *m_data.m_pImage, 32 * k, total);
    if (!WriteDataPacket(m_ctx, packet.data())) {
      m_ctx.AppendLog("FW Write Aborted!\r\n");
      return 0;
    }
    if (k == 0)
      WaitAfterFirstPacket(m_ctx, kb);
    else
      m_ctx.waits.DelayMicroseconds(kPacketGapUs);
    ReportProgress(k + 1, packets);
  }
  return 1;
}

void BurnRun::ReportProgress(long long done, long long total) {
  // Rounds down, so few units skip steps: 3 units give 33, 66 and 100, and only 100 is reported.
  // total is above 0 here, as the loops do not run for an empty total.
  const long long percent = done * 100 / total;
  if (percent % 5) return;
  if (m_ctx.progress && *m_ctx.progress) (*m_ctx.progress)(m_result.stage, done, total);
  m_ctx.view.SetProgressPos(static_cast<int>(percent));
  char text[16];
  std::snprintf(text, sizeof text, "%3.0f %%", static_cast<double>(percent));
  m_ctx.view.SetPercentText(text);
}

BOOL BurnRun::VerifyCrc() {
  m_ctx.waits.PumpingSleep(kReadBackPauseMs);
  if (!ReadCrc(m_ctx, m_data)) {
    m_ctx.AppendLog("Read Crc fail\r\n");
    return 0;
  }
  bool matches;
  // A matching CRC32 also has to be confirmed to the chip; if that request is refused, the burn
  // counts as failed although the checksums agree.
  if (m_data.m_nCrcType == 1 && m_data.m_dwCrc32Read == m_data.m_dwCrc32) {
    const BOOL confirmed = ConfirmCrc(m_ctx);
    m_ctx.AppendLog("CRC Verification Successful\r\n");
    if (!confirmed) m_ctx.AppendLog("Send CRC Confirm Failed!\r\n");
    return confirmed;
  }
  // A large image on product 0x2404 is compared with the second CRC8. A CRC32 mismatch also
  // arrives here and fails in the else branch, where the type test is false.
  if (m_data.m_nCrcType != 1 && m_data.m_bLargeImage && m_data.m_bPid2404)
    matches = m_data.m_byCrcRead == m_data.m_byCrc8Alt;
  else
    matches = m_data.m_nCrcType != 1 && !m_data.m_bLargeImage && m_data.m_byCrcRead == m_data.m_byCrc8;
  m_ctx.AppendLog(matches ? "CRC Verification Successful\r\n" : "CRC Verification fail\r\n");
  return matches;
}

}  // namespace

// Applies the product's rules to the page data, then refuses a chip or memory size the burn cannot
// use. The caller clears the product flags first.
BOOL PreBurnCheck(FwBurnContext& ctx, FwPageData& data) {
  const ProductRules product = RulesOfProduct(ctx.productId);
  SetProductFlag(data, product.flag);
  data.m_bVerifyCrc = product.verifiesCrc ? 1 : 0;
  if (product.memSizeFromImage) data.m_nMemSize = data.m_nImageLen > k64K ? kLargestFlash : k64K;
  if (product.secondCrc8ForLargeImages) {
    // Whether the chip answers the second CRC8 depends on the image burnt to it,
    // not on the product that happened to be open when the file was loaded.
    const int padding = data.m_nPadRemainder ? 32 - data.m_nPadRemainder : 0;
    // Measures the length without padding: 0x8000 bytes with remainder 5 carry 27 bytes of
    // padding, and 0x7FE5 is at least 0x7FE0, so the image is large.
    data.m_bLargeImage = data.m_nImageLen - padding >= kLargeImageLength ? 1 : 0;
  }
  // A chip beyond the three stream modes would be erased and given a checksum
  // record over no image: refused while its flash is still intact.
  if (ModeOf(data.m_wChipCode) == BurnMode::None) {
    char code[8];
    std::snprintf(code, sizeof code, "0x%04X", static_cast<unsigned>(data.m_wChipCode));
    ctx.MessageBox(FormatText(Tr("CFWUpdate", "不支持这种芯片（芯片代码 %1）：没有擦除，也没有写入"), {code}));
    return 0;
  }
  if (product.skipsChipSizeCheck) return 1;
  // The low byte holds the size in KiB less one: 0x023F gives 64.
  const int chipKiB = (data.m_wChipCode & 0xFF) + 1;
  // A low byte of 0, as in 0x0100 or 0x0200, is taken as no stated size, so there is nothing to
  // compare.
  if (chipKiB == 1) return 1;
  if (data.m_nImageLen > kLargestFlash) {
    ctx.MessageBox(Tr("CFWUpdate", "FW File too big!"));
    return 0;
  }
  const int sel = std::clamp(data.m_nMemSizeSel, 0, static_cast<int>(kMemorySizes.size()) - 1);
  if (chipKiB != SelectedKiB(sel, kMemorySizes[static_cast<std::size_t>(sel)].label)) {
    ctx.MessageBox(Tr("CFWUpdate", "Memory Size MisMatch!"));
    return 0;
  }
  return 1;
}

// Applies the burn's image checks outside a run. It relies on the product flags already in data,
// so those have to be set first.
BOOL CheckLoadedImage(FwBurnContext& ctx, FwPageData& data) { return AcceptImage(ctx, data, BurnImageLength(data)); }

// kb is the memory size in KiB, the wait in milliseconds: 32 waits 500, 64 waits 1000, and 128
// waits 4000.
void WaitAfterFirstPacket(FwBurnContext& ctx, int kb) {
  ctx.waits.PumpingSleep(kb <= 32 ? 500 : kb <= 64 ? 1000 : 4000);
}

FwBurnResult RunFirmwareBurn(FwBurnContext& ctx, FwPageData& data) { return BurnRun(ctx, data).Run(); }

std::string BurnExceptionMessage() { return Tr("CFWUpdate", "发生异常错误"); }

}  // namespace qx
