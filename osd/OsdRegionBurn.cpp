// One OSD region: an erase command at the typed address, then the data one
// byte per request, filled with 0xFF to whole 32-byte chunks.
#include <algorithm>
#include <string_view>

#include "osd/OsdSteps.h"
#include "protocol/HexPair.h"
#include "protocol/VendorRequest.h"
#include "i18n/Translate.h"

namespace qx {
namespace {

constexpr long long kChunkBytes = 32;
constexpr std::string_view kFillText = "FF";
constexpr int kPauseMs = 500;
// With 64 characters of text, 16 bytes give 16 * 200 / 64 = 50 percent.
constexpr long long kProgressScale = 200;  // two text characters a byte, in percent
constexpr int kProgressFull = 100;

struct RegionLines {
  const char* eraseFailed;
  const char* dataFailed;
  const char* done;
};

RegionLines LinesOf(OsdRegion region) {
  switch (region) {
    case OsdRegion::Color:
      return {"Osd Color Block Erase fail!\r\n", "Osd Color Flash Burn fail!\r\n", "Osd Color Flash Burn Done!\r\n"};
    case OsdRegion::Cmd:
      return {"Osd Cmd Block Erase fail!\r\n", "Osd Cmd Flash Burn fail!\r\n", "Osd Cmd Flash Burn Done!\r\n"};
    case OsdRegion::Font:
      break;
  }
  return {"Osd Font Block Erase fail!\r\n", "Osd Font Flash Burn fail!\r\n", "Osd Font Flash Burn Done!\r\n"};
}

// The byte to send travels in the setup packet itself, so no data buffer is passed.
BOOL SendOut(OsdBurnContext& ctx, const WINUSB_SETUP_PACKET& setup) {
  std::uint32_t transferred = 0;
  return ctx.device.ControlTransferOut(setup, nullptr, &transferred);
}

}  // namespace

// A missing address returns before the bar is shown or any request is sent. Later failures leave
// the bar visible; BurnOsdData hides it.
BOOL BurnOsdRegion(OsdBurnContext& ctx, OsdRegion region, const std::string& data) {
  const std::string address = ctx.view.AddressText(region);
  if (address.empty()) {
    ctx.MessageBox(Tr("CUpdateOSD", "请填写16进制地址"));
    return false;
  }
  const RegionLines lines = LinesOf(region);
  ctx.view.ShowProgress(true);
  ctx.view.SetProgressPos(0);
  // The erase must succeed first; otherwise no data byte is sent.
  if (!EraseOsdBlock(ctx, address)) {
    ctx.AppendLog(lines.eraseFailed);
    return false;
  }
  if (!StreamOsdData(ctx, data)) {
    ctx.AppendLog(lines.dataFailed);
    return false;
  }
  ctx.AppendLog(lines.done);
  ctx.view.SetProgressPos(kProgressFull);
  ctx.view.ShowProgress(false);
  return true;
}

BOOL EraseOsdBlock(OsdBurnContext& ctx, const std::string& addressText) {
  for (std::uint8_t byte : OsdAddressBytes(addressText))
    if (!SendOut(ctx, MakeEraseAddressByte(byte))) return false;
  return true;
}

// Empty data sends nothing and returns true; the loop is skipped, so `length` is never a zero
// divisor.
BOOL StreamOsdData(OsdBurnContext& ctx, const std::string& data) {
  const long long length = static_cast<long long>(data.size());
  std::string_view rest = data;  // shrinks from the front without copying
  long long sent = 0;
  while (!rest.empty()) {
    // With an odd number of characters the last piece is a single one, and its real size goes to
    // PairToByte and remove_prefix.
    const std::string_view piece = rest.substr(0, 2);
    if (!SendOut(ctx, MakeDataByte(PairToByte(piece.data(), piece.size())))) return false;
    rest.remove_prefix(piece.size());
    // `sent + 1` counts the byte just accepted. On a chunk boundary no fill is added, so the loop
    // ends there once the data is used up.
    if ((sent + 1) % kChunkBytes == 0) {
      // The pause comes once, after the 32nd byte, not after later chunks.
      if (sent + 1 == kChunkBytes) ctx.waits.PumpingSleep(kPauseMs);
    } else if (rest.empty()) {
      // One fill byte is queued at a time until the chunk is whole: 40 characters are 20 bytes, so
      // 12 fill bytes follow.
      rest = kFillText;
    }
    ++sent;
    // Past the data the fill bytes run the figure beyond 100; the bar stays full.
    ctx.view.SetProgressPos(static_cast<int>(std::min<long long>((sent + 1) * kProgressScale / length, kProgressFull)));
  }
  return true;
}

}  // namespace qx
