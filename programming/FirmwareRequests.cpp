// The firmware page's vendor requests, each followed by the wait the device needs.
#include "programming/CFWUpdate.h"
#include "protocol/VendorRequest.h"

namespace qx {
namespace {

constexpr int kDataWaitUs = 100;
constexpr int kPacketWaitUs = 10;
constexpr int kCrc8AddressWaitUs = 1000;

}  // namespace

BOOL CFWUpdate::SendOut(const WINUSB_SETUP_PACKET& setup, const BYTE* data32) {
  DWORD transferred = 0;
  return m_device.ControlTransferOut(setup, data32, &transferred);
}

BOOL CFWUpdate::SendCountN(int n) {
  const auto [high, low] = CountNBytes(n);
  if (!SendOut(MakeCountN(high, low))) return 0;
  m_waits.DelayMicroseconds(kDataWaitUs);
  return 1;
}

BOOL CFWUpdate::WriteDataByte(BYTE data) {
  if (!SendOut(MakeDataByte(data))) return 0;
  m_waits.DelayMicroseconds(kDataWaitUs);
  return 1;
}

BOOL CFWUpdate::WriteDataWord(const BYTE* bytes4) {
  if (!SendOut(MakeDataWord(bytes4))) return 0;
  m_waits.DelayMicroseconds(kDataWaitUs);
  return 1;
}

BOOL CFWUpdate::WriteDataPacket(const BYTE* bytes32) {
  if (!SendOut(MakeDataPacket(), bytes32)) return 0;
  m_waits.DelayMicroseconds(kPacketWaitUs);
  return 1;
}

BOOL CFWUpdate::EraseImageArea() {
  const BYTE bank = m_nBurnType == 1 ? 0x04 : 0x00;
  for (BYTE address : {bank, BYTE{0x00}, BYTE{0x00}})
    if (!SendOut(MakeEraseAddressByte(address))) return 0;
  return 1;
}

BOOL CFWUpdate::EraseBlocks2202() {
  for (DWORD block : {0x020000u, 0x030000u, 0x040000u, 0x050000u})
    for (int shift : {16, 8, 0})
      if (!SendOut(MakeEraseAddressByte(static_cast<BYTE>(block >> shift)))) return 0;
  return 1;
}

BOOL CFWUpdate::SendChecksumAddress(int offset, BYTE firstHigh, int waitAfterEach) {
  const auto pieces = HexTextToBytes(ChecksumAddressText(offset, m_nBurnType == 1));
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const BYTE high = i == 0 ? firstHigh : 0;
    if (!SendOut(MakeCrcWrite(static_cast<WORD>(high << 8 | pieces[i])))) return 0;
    if (waitAfterEach) m_waits.DelayMicroseconds(waitAfterEach);
  }
  return 1;
}

BOOL CFWUpdate::WriteCrc8() {
  m_view.AppendLog("Start to write crc8...\r\n");
  const int offset = (m_nMemSizeSel == kMemSizeIndex64K192K || m_bPid2207) ? 0xFFFF : m_nMemSize - 1;
  if (!SendChecksumAddress(offset, 0, kCrc8AddressWaitUs)) return 0;
  return SendOut(MakeCrcWrite(m_byCrc8));
}

BOOL CFWUpdate::WriteCrc32() {
  m_view.AppendLog("Start to write crc32...\r\n");
  const int offset = m_nMemSizeSel == kMemSizeIndex64K192K ? 0xFFFC : m_nMemSize - 4;
  if (!SendChecksumAddress(offset, static_cast<BYTE>(m_nPadRemainder & 0xFF), 0)) return 0;
  const auto byte = [this](int n) { return static_cast<WORD>((m_dwCrc32 >> (8 * n)) & 0xFF); };
  if (!SendOut(MakeCrcWrite(static_cast<WORD>(byte(1) << 8 | byte(0))))) return 0;
  return SendOut(MakeCrcWrite(static_cast<WORD>(byte(3) << 8 | byte(2))));
}

BOOL CFWUpdate::ConfirmCrc() { return SendOut(MakeCrcConfirm()); }

}  // namespace qx
