// The burn sequence: the check against the opened chip, the erase, the image
// stream in the chip's mode, the checksum record and the read-back comparison.
// Where it sits in an image's journey: docs/architecture.md.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "image/MemorySizes.h"
#include "programming/CFWUpdate.h"
#include "programming/DialogInt.h"
#include "protocol/Products.h"
#include "protocol/VendorRequest.h"
#include "i18n/Translate.h"

namespace qx {
namespace {

// 262144 bytes, which is 256 KiB.
constexpr int kLargestFlash = 0x40000;
constexpr int k64K = 0x10000;
constexpr int kOriginOffset = 20;  // product 0x2202: where the image states its flash origin
constexpr DWORD kMainOrigin2202 = 0x00020000;
constexpr int kPacketGapUs = 500;
constexpr int kReadBackPauseMs = 5;

enum class BurnMode { Byte, Word, Packet, None };

// The range of the code picks the mode: 0x013F is Byte, 0x023F is Word and 0x033F is Packet. The
// low byte plays no part here; PreBurnCheck reads the size from it.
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
  // With 70 bytes in all and 32-byte units, the unit at offset 64 takes 6 bytes and keeps 26 of
  // 0xFF. `total` must not exceed the image's size, or the copy reads past its end.
  const long long count = std::clamp<long long>(total - offset, 0, static_cast<long long>(N));
  std::memcpy(buffer.data(), image.data() + offset, static_cast<std::size_t>(count));
}

}  // namespace

void CFWUpdate::SetProductFlag(ProductFlag flag) {
  switch (flag) {
    case ProductFlag::Pid2207: m_bPid2207 = 1; break;
    case ProductFlag::Pid2404: m_bPid2404 = 1; break;
    case ProductFlag::Pid2202: m_bPid2202 = 1; break;
    case ProductFlag::Pid8846: m_bPid8846 = 1; break;
    case ProductFlag::None: break;
  }
}

BOOL CFWUpdate::PreBurnCheck() {
  const ProductRules product = RulesOfProduct(ProductId());
  SetProductFlag(product.flag);
  m_bVerifyCrc = product.verifiesCrc ? 1 : 0;
  // Exactly 65536 bytes still select 64 KiB; one byte more selects 256 KiB.
  if (product.memSizeFromImage) m_nMemSize = m_nImageLen > k64K ? kLargestFlash : k64K;
  if (product.secondCrc8ForLargeImages) {
    // Whether the chip answers the second CRC8 depends on the image burnt to it,
    // not on the product that happened to be open when the file was loaded.
    const int padding = m_nPadRemainder ? 32 - m_nPadRemainder : 0;
    // A remainder of 20 means 12 bytes of padding, which are taken off so that padding alone
    // cannot lift an image over the limit.
    m_bLargeImage = m_nImageLen - padding >= kLargeImageLength ? 1 : 0;
  }
  if (product.skipsChipSizeCheck) return 1;
  // The low byte holds the size in KiB less one: 0x3F gives 64. A low byte of 0 gives 1, which
  // passes without a comparison.
  const int chipKiB = (m_wChipCode & 0xFF) + 1;
  if (chipKiB == 1) return 1;
  if (m_nImageLen > kLargestFlash) {
    m_view.MessageBox(Tr("CFWUpdate", "FW File too big!"));
    return 0;
  }
  // Clamped so that a selection outside the list, such as -1 for none, still indexes a valid
  // entry.
  const int sel = std::clamp(m_nMemSizeSel, 0, static_cast<int>(kMemorySizes.size()) - 1);
  if (chipKiB != SelectedKiB(sel, kMemorySizes[static_cast<std::size_t>(sel)].label)) {
    m_view.MessageBox(Tr("CFWUpdate", "Memory Size MisMatch!"));
    return 0;
  }
  return 1;
}

// Milliseconds by flash size in KiB: 32 waits 500, 64 waits 1000 and 128 waits 4000.
void CFWUpdate::WaitAfterFirstPacket(int kb) { m_waits.PumpingSleep(kb <= 32 ? 500 : kb <= 64 ? 1000 : 4000); }

// The stated length is held to the bytes really in the buffer, so the streams cannot read past it.
// No image or a negative length gives 0, which AcceptImage refuses.
int CFWUpdate::BurnImageLength() const {
  if (!m_pImage) return 0;
  return std::clamp(m_nImageLen, 0, static_cast<int>(m_pImage->size()));
}

// Images the sequence cannot use are refused before any request.
BOOL CFWUpdate::AcceptImage(int length) {
  // Product 0x2202 reads the image's origin and its checksum from the image itself.
  if (!m_pImage || length == 0 || (m_bPid2202 && length < kOriginOffset + 4)) {
    m_view.MessageBox(Tr("CFWUpdate", "Please select a file"));
    return 0;
  }
  // 0x2202's four erases cover 256 KiB from 0x020000, and 0x2207's flash holds
  // 256 KiB, whatever the chip states.
  if ((m_bPid2202 || m_bPid2207) && length > kLargestFlash) {
    m_view.MessageBox(Tr("CFWUpdate", "FW File too big!"));
    return 0;
  }
  return CheckImageFit(m_pImage->data(), length);
}

BOOL CFWUpdate::CheckLoadedImage() { return AcceptImage(BurnImageLength()); }

DWORD CFWUpdate::ImageOrigin() const {
  // Least significant byte first: 00 00 02 00 reads as 0x00020000. AcceptImage must have passed
  // before, as it makes sure that bytes 20 to 23 exist for product 0x2202.
  const BYTE* origin = m_pImage->data() + kOriginOffset;
  return DWORD(origin[0]) | DWORD(origin[1]) << 8 | DWORD(origin[2]) << 16 | DWORD(origin[3]) << 24;
}

// Each early return leaves m_bBurnCompleted false and the stage at the step that failed;
// FinishResult works out the state of the flash from these two.
void CFWUpdate::BurnFirmware() {
  m_bBurnCompleted = false;
  const long long packetSize = DialogInt(m_view.PacketSizeText());
  const long long packetNum = DialogInt(m_view.PacketNumText());
  const int length = BurnImageLength();
  const long long wanted = packetNum * packetSize;
  // 100 packets of 32 bytes stream 3200 bytes of a 5000-byte image. A product of 0 means the whole
  // image, and a larger one is cut to its length.
  const long long total = wanted == 0 ? length : std::min<long long>(wanted, length);
  if (!AcceptImage(length)) return;
  EnterStage(FwBurnStage::VersionRead);
  if (!ReadFwVersion(kValueFwVersion)) {
    m_view.AppendLog("Get FW Version(Chip) Failed!\r\n");
    return;
  }
  // Tested before the erase, so an image with another origin is turned away with the flash
  // untouched.
  if (m_bPid2202 && ImageOrigin() != kMainOrigin2202) {
    m_view.AppendLog("This is a backup program!\r\n");
    return;
  }
  EnterStage(FwBurnStage::Erase);
  if (!(m_bPid2202 ? EraseBlocks2202() : EraseImageArea())) {
    m_view.AppendLog("Send \" Erase Command\" Failed!\r\n");
    return;
  }
  EnterStage(FwBurnStage::Stream);
  m_view.SetProgressPos(0);
  if (!StreamImage(total, static_cast<int>(packetSize), m_nMemSize / 1024)) return;
  EnterStage(FwBurnStage::Checksum);
  if (!(m_nCrcType == 1 ? WriteCrc32() : WriteCrc8())) {
    // The chip holds no valid checksum: the burn has not completed.
    m_view.AppendLog("Write CRC Failed!\r\n");
    return;
  }
  // Kept now because the checksums are zeroed below. That has to wait until VerifyCrc has compared
  // them with what the chip reports.
  m_readings.crcWritten = m_nCrcType == 1 ? m_dwCrc32 : m_byCrc8;
  m_view.AppendLog("FW Write Completed!\r\n");
  if (m_bVerifyCrc) EnterStage(FwBurnStage::Verify);
  const bool verified = !m_bVerifyCrc || VerifyCrc();
  m_byCrc8 = m_byCrc8Alt = 0;
  m_dwCrc32 = 0;
  m_view.SetProgressPos(100);
  m_view.SetPercentText("");
  m_bBurnCompleted = verified;
  if (verified) EnterStage(FwBurnStage::Done);
}

void CFWUpdate::EnterStage(FwBurnStage stage) {
  m_result.stage = stage;
  // The number the stage's first request will have: after 7 transfers it is 8. FinishResult uses
  // it to tell a refused first erase from a later failure.
  m_stageFirstTransfer = m_device.TransferCount() + 1;
}

void CFWUpdate::FinishResult() {
  FwBurnResult& r = m_result;
  r.memSize = m_nMemSize;
  r.crc32 = m_nCrcType == 1;
  r.backup = m_nBurnType == 1;
  r.imageLength = static_cast<std::size_t>(std::max(m_nImageLen, 0));
  r.chipVersion = m_readings.chipVersion;
  r.crcWritten = m_readings.crcWritten;
  r.crcRead = m_readings.crcReported;
  r.failure.reset();
  if (m_bBurnCompleted) {
    r.effect = FwFlashEffect::Completed;
    // A burn can complete without being verified: this also needs a product that verifies and a
    // checksum actually read back.
    r.verified = m_bVerifyCrc && r.crcRead.has_value();
    return;
  }
  r.verified = false;
  // The device may still remember a failure from before this burn; a lower ordinal than the burn's
  // first transfer rules it out.
  if (const auto failure = m_device.LastFailure(); failure && failure->ordinal >= m_burnFirstTransfer)
    r.failure = failure;
  switch (r.stage) {
    case FwBurnStage::Check:
      r.effect = FwFlashEffect::NothingStarted;
      break;
    case FwBurnStage::VersionRead:
      r.effect = FwFlashEffect::FailedUnchanged;
      break;
    case FwBurnStage::Erase:
      // Only a refused first erase request leaves the flash as it was.
      r.effect = r.failure && r.failure->ordinal == m_stageFirstTransfer ? FwFlashEffect::FailedUnchanged
                                                                          : FwFlashEffect::FailedChanged;
      break;
    // From the stream on, the erase has already been done, so any failure leaves the flash
    // changed.
    default:
      r.effect = FwFlashEffect::FailedChanged;
  }
}

BOOL CFWUpdate::StreamImage(long long total, int packetSize, int kb) {
  switch (ModeOf(m_wChipCode)) {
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

BOOL CFWUpdate::StreamBytes(long long total, int packetSize, int kb) {
  const auto& image = *m_pImage;
  for (long long i = 0; i < total; ++i) {
    if (!WriteDataByte(image[static_cast<std::size_t>(i)])) {
      m_view.AppendLog("FW Write Aborted!\r\n");
      return 0;
    }
    // Met once, after the first `packetSize` bytes. A size of 0, or one beyond the total, brings
    // no wait.
    if (i + 1 == packetSize) WaitAfterFirstPacket(kb);
    ReportProgress(i + 1, total);
  }
  return 1;
}

BOOL CFWUpdate::StreamWords(long long total, int kb) {
  // Rounded up: 10 bytes make 3 words, the last one filled with two bytes of 0xFF.
  const long long words = total / 4 + (total % 4 ? 1 : 0);
  int blocks = 0;
  // Count 0 goes out before any data, then the next count after every 8 words (32 bytes): 20 words
  // send 0, 1 and 2.
  if (!SendCountN(blocks)) {
    m_view.AppendLog("Send Count N Failed!\r\n");
    return 0;
  }
  std::array<BYTE, 4> word;
  for (long long j = 0; j < words; ++j) {
    FillUnit(word, *m_pImage, 4 * j, total);
    if (!WriteDataWord(word.data())) {
      m_view.AppendLog("FW Write Aborted!\r\n");
      return 0;
    }
    // The wait comes before count 1 is sent, so the order of these two steps matters.
    if (j + 1 == 8) WaitAfterFirstPacket(kb);
    if ((j + 1) % 8 == 0 && !SendCountN(++blocks)) {
      m_view.AppendLog("Send Count N Failed!\r\n");
      return 0;
    }
    ReportProgress(j + 1, words);
  }
  return 1;
}

BOOL CFWUpdate::StreamPackets(long long total, int kb) {
  const long long packets = total / 32 + (total % 32 ? 1 : 0);
  std::array<BYTE, kPacketSize> packet;
  for (long long k = 0; k < packets; ++k) {
    // The step of 32 must equal kPacketSize, or packets would overlap or leave gaps in the image.
    FillUnit(packet, *m_pImage, 32 * k, total);
    if (!WriteDataPacket(packet.data())) {
      m_view.AppendLog("FW Write Aborted!\r\n");
      return 0;
    }
    if (k == 0)
      WaitAfterFirstPacket(kb);
    else
      m_waits.DelayMicroseconds(kPacketGapUs);
    ReportProgress(k + 1, packets);
  }
  return 1;
}

void CFWUpdate::ReportProgress(long long done, long long total) {
  const long long percent = done * 100 / total;
  // Whole percentages that are multiples of 5 pass. Three words give 33, 66 and 100, so only 100
  // is shown; in a long stream one percentage can be reported many times. `total` must not be 0,
  // which holds because the loops then make no pass.
  if (percent % 5) return;
  if (m_onProgress) m_onProgress(m_result.stage, done, total);
  m_view.SetProgressPos(static_cast<int>(percent));
  char text[16];
  std::snprintf(text, sizeof text, "%3.0f %%", static_cast<double>(percent));
  m_view.SetPercentText(text);
}

BOOL CFWUpdate::VerifyCrc() {
  m_waits.PumpingSleep(kReadBackPauseMs);
  if (!ReadCrc()) {
    m_view.AppendLog("Read Crc fail\r\n");
    return 0;
  }
  bool matches;
  if (m_nCrcType == 1 && m_dwCrc32Read == m_dwCrc32) {
    // A matching CRC-32 is not enough: the chip must also accept the confirmation, or the burn
    // does not count as completed.
    const BOOL confirmed = ConfirmCrc();
    m_view.AppendLog("CRC Verification Successful\r\n");
    if (!confirmed) m_view.AppendLog("Send CRC Confirm Failed!\r\n");
    return confirmed;
  }
  // A CRC-32 that did not match also arrives here and comes out false, as both branches require
  // another type. For CRC-8, a large image on product 2404 is compared with the second checksum.
  if (m_nCrcType != 1 && m_bLargeImage && m_bPid2404)
    matches = m_byCrcRead == m_byCrc8Alt;
  else
    matches = m_nCrcType != 1 && !m_bLargeImage && m_byCrcRead == m_byCrc8;
  m_view.AppendLog(matches ? "CRC Verification Successful\r\n" : "CRC Verification fail\r\n");
  return matches;
}

}  // namespace qx
