// Reading the chip's firmware version and checksum back into the log.
#include <cstdio>
#include <string>

#include "programming/CFWUpdate.h"
#include "protocol/Products.h"
#include "protocol/VendorRequest.h"

namespace qx {
namespace {

std::string HexByte(const char* format, BYTE value) {
  char text[8];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

}  // namespace

WORD CFWUpdate::ProductId() const { return m_wBurnPid ? *m_wBurnPid : m_device.m_wPid; }

BOOL CFWUpdate::ReadFwVersion(WORD value) {
  const int fixed = RulesOfProduct(ProductId()).versionReplyLength;
  const DWORD length = fixed ? static_cast<DWORD>(fixed) : m_bVerMarker ? 5 : 3;
  BYTE reply[16] = {};
  DWORD transferred = 0;
  // A short reply is shown as it stands: the bytes the chip did not send read 00.
  if (!m_device.ControlTransferIn(MakeGetFwVersion(value), reply, length, &transferred)) return 0;
  std::string pairs;
  for (DWORD i = 0; i < length; ++i) pairs += HexByte("%02x ", reply[i]);
  m_view.InsertLog("FW Version(Chip): " + pairs + "\r\n");
  if (!pairs.empty()) pairs.pop_back();
  m_readings.chipVersion = pairs;
  return 1;
}

BOOL CFWUpdate::ReadCrc() {
  const bool crc32 = m_nCrcType == 1;
  BYTE reply[4] = {};
  DWORD transferred = 0;
  if (!m_device.ControlTransferIn(MakeGetCrc(), reply, crc32 ? 4 : 1, &transferred)) return 0;
  std::string shown;
  if (crc32) {
    // The chip sends its CRC32 most significant byte first.
    m_dwCrc32Read = DWORD(reply[0]) << 24 | DWORD(reply[1]) << 16 | DWORD(reply[2]) << 8 | DWORD(reply[3]);
    char text[16];
    std::snprintf(text, sizeof text, "%02X %02X %02X %02X", reply[0], reply[1], reply[2], reply[3]);
    shown = text;
    m_readings.crcReported = m_dwCrc32Read;
  } else {
    m_byCrcRead = reply[0];
    // A chip that answers over its memory extended with 0xFF is shown the image's own CRC8.
    const bool extended = m_bLargeImage && m_bPid2404 && reply[0] == m_byCrc8Alt;
    m_readings.crcReported = extended ? m_byCrc8 : reply[0];
    shown = HexByte("%02x ", static_cast<BYTE>(*m_readings.crcReported));
  }
  m_view.InsertLog("Read the Crc: " + shown + "\r\n");
  return 1;
}

void CFWUpdate::OnBnClickedGetFwVer() {
  if (!ReadFwVersion(kValueFwVersion)) m_view.InsertLog("Get FW Version(Chip) Failed!\r\n");
}

void CFWUpdate::OnBnClickedGetCrc() {
  if (!ReadCrc()) m_view.InsertLog("Get Crc fail!\r\n");
}

}  // namespace qx
