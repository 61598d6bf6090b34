/*
 * Sends data, erase addresses and checksum records to the chip as control transfers. Each request
 * is a setup packet from a Make function, passed through SendOut. The first request that fails
 * ends its function with 0, so nothing after it is sent, but what went before stays sent. A
 * checksum record is an ordered series: the address pieces, then the value.
 */
#include "programming/FwRequests.h"
#include "protocol/VendorRequest.h"

namespace qx {
namespace {

constexpr int kDataWaitUs = 100;
constexpr int kPacketWaitUs = 10;
constexpr int kCrc8AddressWaitUs = 1000;

BOOL SendOut(FwBurnContext& ctx, const WINUSB_SETUP_PACKET& setup, const BYTE* data32 = nullptr) {
  DWORD transferred = 0;
  return ctx.device.ControlTransferOut(setup, data32, &transferred);
}

// Each address byte travels in the low half of its own word. Only the first word has a high half:
// firstHigh 0x02 with piece 0x01 sends 0x0201. A `waitAfterEach` of 0 means no pause.
BOOL SendChecksumAddress(FwBurnContext& ctx, const FwPageData& data, int offset, BYTE firstHigh, int waitAfterEach) {
  const auto pieces = HexTextToBytes(ChecksumAddressText(offset, data.m_nBurnType == 1));
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const BYTE high = i == 0 ? firstHigh : 0;
    if (!SendOut(ctx, MakeCrcWrite(static_cast<WORD>(high << 8 | pieces[i])))) return 0;
    if (waitAfterEach) ctx.waits.DelayMicroseconds(waitAfterEach);
  }
  return 1;
}

}  // namespace

BOOL SendCountN(FwBurnContext& ctx, int n) {
  const auto [high, low] = CountNBytes(n);
  if (!SendOut(ctx, MakeCountN(high, low))) return 0;
  ctx.waits.DelayMicroseconds(kDataWaitUs);
  return 1;
}

BOOL WriteDataByte(FwBurnContext& ctx, BYTE data) {
  if (!SendOut(ctx, MakeDataByte(data))) return 0;
  ctx.waits.DelayMicroseconds(kDataWaitUs);
  return 1;
}

BOOL WriteDataWord(FwBurnContext& ctx, const BYTE* bytes4) {
  if (!SendOut(ctx, MakeDataWord(bytes4))) return 0;
  ctx.waits.DelayMicroseconds(kDataWaitUs);
  return 1;
}

BOOL WriteDataPacket(FwBurnContext& ctx, const BYTE* bytes32) {
  if (!SendOut(ctx, MakeDataPacket(), bytes32)) return 0;
  ctx.waits.DelayMicroseconds(kPacketWaitUs);
  return 1;
}

BOOL EraseImageArea(FwBurnContext& ctx, const FwPageData& data) {
  // Burn type 1 sends 04 00 00, any other type 00 00 00.
  const BYTE bank = data.m_nBurnType == 1 ? 0x04 : 0x00;
  for (BYTE address : {bank, BYTE{0x00}, BYTE{0x00}})
    if (!SendOut(ctx, MakeEraseAddressByte(address))) return 0;
  return 1;
}

BOOL EraseBlocks2202(FwBurnContext& ctx) {
  // Each address goes out highest byte first: 0x030000 becomes 03, 00, 00. The four blocks take
  // twelve requests.
  for (DWORD block : {0x020000u, 0x030000u, 0x040000u, 0x050000u})
    for (int shift : {16, 8, 0})
      if (!SendOut(ctx, MakeEraseAddressByte(static_cast<BYTE>(block >> shift)))) return 0;
  return 1;
}

BOOL WriteCrc8(FwBurnContext& ctx, const FwPageData& data) {
  ctx.AppendLog("Start to write crc8...\r\n");
  // The record is the last byte of the memory: a size of 0x10000 gives 0xFFFF. CheckImageFit
  // leaves that byte out of the checksum.
  const int offset =
      (data.m_nMemSizeSel == kMemSizeIndex64K192K || data.m_bPid2207) ? 0xFFFF : data.m_nMemSize - 1;
  if (!SendChecksumAddress(ctx, data, offset, 0, kCrc8AddressWaitUs)) return 0;
  return SendOut(ctx, MakeCrcWrite(data.m_byCrc8));
}

BOOL WriteCrc32(FwBurnContext& ctx, const FwPageData& data) {
  ctx.AppendLog("Start to write crc32...\r\n");
  // The last four bytes, which CheckImageFit leaves out of the CRC-32. With 64K+192K they end the
  // first 64K, the part the checksum covers.
  const int offset = data.m_nMemSizeSel == kMemSizeIndex64K192K ? 0xFFFC : data.m_nMemSize - 4;
  if (!SendChecksumAddress(ctx, data, offset, static_cast<BYTE>(data.m_nPadRemainder & 0xFF), 0)) return 0;
  // The value goes out as two words, low half first: 0x12345678 is sent as 0x5678, then 0x1234.
  const auto byte = [&data](int n) { return static_cast<WORD>((data.m_dwCrc32 >> (8 * n)) & 0xFF); };
  if (!SendOut(ctx, MakeCrcWrite(static_cast<WORD>(byte(1) << 8 | byte(0))))) return 0;
  return SendOut(ctx, MakeCrcWrite(static_cast<WORD>(byte(3) << 8 | byte(2))));
}

BOOL ConfirmCrc(FwBurnContext& ctx) { return SendOut(ctx, MakeCrcConfirm()); }

}  // namespace qx
