#pragma once
// The firmware burn and the read-backs as functions over an opened connection,
// an image and the options: each tells the page's view what the window's page
// shows (every log line, box and progress step) and returns what happened as
// values. The page's Burn and Get buttons call them; so do production and the
// command line, which never call a page's event handlers. An image's way from
// file to wire is traced in docs/architecture.md.
#include <cstdint>
#include <optional>
#include <string>

#include "programming/FwBurnContext.h"
#include "programming/FwReadBack.h"

namespace qx {

// The page's options as the operator picks them before pressing Burn.
struct FwBurnOptions {
  std::optional<int> memIndex;  // the Memory Size combo's index; empty: the chip's own
  std::optional<int> crcIndex;  // 0 CRC8, 1 CRC32; empty: the page's default
  bool backup = false;
};

struct FwBurnRequest {
  std::string imagePath;            // read as the Open button reads it
  std::uint16_t chipCode = 0x0100;  // the opened board's bcdDevice
  FwBurnOptions options;
};

// The options set as the page's own option logic sets them (log lines included).
void ApplyFwBurnOptions(FwBurnContext& ctx, FwPageData& data, const FwBurnOptions& options);

// What the burn checks before any request. PreBurnCheck sets the product's
// flags and checks the chip's size; CheckLoadedImage checks there is an image
// to send, its size for the product, and that it fits. False after the box.
BOOL PreBurnCheck(FwBurnContext& ctx, FwPageData& data);
BOOL CheckLoadedImage(FwBurnContext& ctx, FwPageData& data);
// The pause after the first packet, longer for larger memories.
void WaitAfterFirstPacket(FwBurnContext& ctx, int kb);

// The Burn button's work on `data`, the page's state (a copy of its own while
// the page stays usable): checks, disables the page and burns. `data` keeps
// the checksums and readings the page takes back. The result's message is the
// last line the burn told the operator, when it did not complete.
FwBurnResult RunFirmwareBurn(FwBurnContext& ctx, FwPageData& data);
// What the page shows when a burn fails on an exception.
std::string BurnExceptionMessage();

// The whole burn of a board as an operator does it on a freshly opened page:
// the board's memory size, the options, the file, then Burn.
FwBurnResult BurnFirmwareImage(CWinUsbDevice& device, CWaits& waits, IFwPageView& view, const FwBurnRequest& request,
                               FwBurnProgress progress = {});

// The Get FW Version and Get Crc buttons' reads on a freshly opened page.
FwReadResult ReadChipVersion(CWinUsbDevice& device, CWaits& waits, IFwPageView& view, std::uint16_t chipCode);
FwReadResult ReadChipCrc(CWinUsbDevice& device, CWaits& waits, IFwPageView& view, std::uint16_t chipCode,
                         std::optional<int> crcIndex);

}  // namespace qx
