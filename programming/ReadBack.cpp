#include <cstdio>
#include <string>

#include "programming/FwReadBack.h"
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

BOOL ReadFwVersion(FwBurnContext& ctx, FwPageData& data, WORD value) {
  const int fixed = RulesOfProduct(ctx.productId).versionReplyLength;
  const DWORD length = fixed ? static_cast<DWORD>(fixed) : data.m_bVerMarker ? 5 : 3;
  BYTE reply[16] = {};
  DWORD transferred = 0;
  // A short reply is shown as it stands: the bytes the chip did not send read 00.
  if (!ctx.device.ControlTransferIn(MakeGetFwVersion(value), reply, length, &transferred)) return 0;
  std::string pairs;
  for (DWORD i = 0; i < length; ++i) pairs += HexByte("%02x ", reply[i]);
  ctx.InsertLog("FW Version(Chip): " + pairs + "\r\n");
  if (!pairs.empty()) pairs.pop_back();
  data.m_readings.chipVersion = pairs;
  return 1;
}

BOOL ReadCrc(FwBurnContext& ctx, FwPageData& data) {
  const bool crc32 = data.m_nCrcType == 1;
  BYTE reply[4] = {};
  DWORD transferred = 0;
  if (!ctx.device.ControlTransferIn(MakeGetCrc(), reply, crc32 ? 4 : 1, &transferred)) return 0;
  std::string shown;
  if (crc32) {
    // The chip sends its CRC32 most significant byte first.
    data.m_dwCrc32Read = DWORD(reply[0]) << 24 | DWORD(reply[1]) << 16 | DWORD(reply[2]) << 8 | DWORD(reply[3]);
    char text[16];
    std::snprintf(text, sizeof text, "%02X %02X %02X %02X", reply[0], reply[1], reply[2], reply[3]);
    shown = text;
    data.m_readings.crcReported = data.m_dwCrc32Read;
  } else {
    data.m_byCrcRead = reply[0];
    // A chip that answers over its memory extended with 0xFF is shown the image's own CRC8.
    const bool extended = data.m_bLargeImage && data.m_bPid2404 && reply[0] == data.m_byCrc8Alt;
    data.m_readings.crcReported = extended ? data.m_byCrc8 : reply[0];
    shown = HexByte("%02x ", static_cast<BYTE>(*data.m_readings.crcReported));
  }
  ctx.InsertLog("Read the Crc: " + shown + "\r\n");
  return 1;
}

namespace {

// A read button's work: the read, its failure line and transfer when it fails.
template <typename Read>
FwReadResult ReadOrSayFailed(FwBurnContext& ctx, Read read, const char* failedLine) {
  const std::uint64_t first = ctx.device.TransferCount() + 1;
  FwReadResult result;
  result.ok = read();
  if (!result.ok) {
    ctx.InsertLog(failedLine);
    result.failure = ctx.device.FailureSince(first);
  }
  return result;
}

}  // namespace

FwReadResult GetFwVersion(FwBurnContext& ctx, FwPageData& data) {
  FwReadResult result = ReadOrSayFailed(
      ctx, [&] { return ReadFwVersion(ctx, data, kValueFwVersion); }, "Get FW Version(Chip) Failed!\r\n");
  if (result.ok) result.chipVersion = data.m_readings.chipVersion;
  return result;
}

FwReadResult GetCrc(FwBurnContext& ctx, FwPageData& data) {
  FwReadResult result = ReadOrSayFailed(ctx, [&] { return ReadCrc(ctx, data); }, "Get Crc fail!\r\n");
  if (result.ok) result.crc = data.m_readings.crcReported;
  return result;
}

}  // namespace qx
