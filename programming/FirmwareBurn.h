#pragma once
// The firmware burn and the read-backs as functions over an opened connection:
// each runs the page's own sequence on a page of its own, tells `view` what the
// window's page would show (every log line, box and progress step), and
// returns what happened as values. Production and the command line call these,
// never a page's event handlers, and take their results from the return value.
#include <cstdint>
#include <optional>
#include <string>

#include "image/FwPageView.h"
#include "programming/FwBurnResult.h"
#include "programming/Waits.h"
#include "usb/CWinUsbDevice.h"

namespace qx {

class CFWUpdate;

// The page's options as the operator picks them before pressing Burn.
struct FwBurnOptions {
  std::optional<int> memIndex;  // the Memory Size combo's index; empty: the chip's own
  std::optional<int> crcIndex;  // 0 CRC8, 1 CRC32; empty: the page's default
  bool backup = false;
};

struct FwBurnRequest {
  std::string imagePath;          // read by the page's loader, as the Open button does
  std::uint16_t chipCode = 0x0100;  // the opened board's bcdDevice
  FwBurnOptions options;
};

// What a read-back learnt; `failure` when its transfer failed.
struct FwReadResult {
  bool ok = false;
  std::string chipVersion;            // hex pairs, from the version read
  std::optional<std::uint32_t> crc;   // as "Read the Crc: " shows it
  std::optional<TransferFailure> failure;
};

// Sets the options on a page through its own option logic (log lines included).
void ApplyFwBurnOptions(CFWUpdate& page, const FwBurnOptions& options);

// Loads the image, checks it and burns it on the connection's open board.
FwBurnResult BurnFirmwareImage(CWinUsbDevice& device, CWaits& waits, IFwPageView& view, const FwBurnRequest& request,
                               FwBurnProgress progress = {});

// The Get FW Version and Get Crc buttons' reads, with their log lines.
FwReadResult ReadChipVersion(CWinUsbDevice& device, CWaits& waits, IFwPageView& view, std::uint16_t chipCode);
FwReadResult ReadChipCrc(CWinUsbDevice& device, CWaits& waits, IFwPageView& view, std::uint16_t chipCode,
                         std::optional<int> crcIndex);

}  // namespace qx
