#pragma once
// The OSD burn of a board as a function over an opened connection: the files
// read as the Open buttons read them, the chain of region burns the Burn
// button runs, every log line and progress step told to `view`, and what
// happened returned as values.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "osd/OsdPageView.h"
#include "programming/Waits.h"
#include "usb/CWinUsbDevice.h"

namespace qx {

struct OsdBurnRequest {
  std::array<std::string, 3> files;  // colour, command, font, read as the Open buttons do
  // The three texts as read earlier (in the same order); when set, the files are not read.
  std::optional<std::array<std::string, 3>> texts;
};

enum class OsdBurnEffect { NothingStarted, FailedUnchanged, FailedChanged, Completed };

struct OsdBurnResult {
  OsdBurnEffect effect = OsdBurnEffect::NothingStarted;
  std::optional<TransferFailure> failure;  // the failed transfer that ended it, if one did
  std::string message;                     // the last line or box the burn told the operator, when it failed
  bool Completed() const { return effect == OsdBurnEffect::Completed; }
};

OsdBurnResult BurnOsdRegions(CWinUsbDevice& device, CWaits& waits, IOsdPageView& view, const OsdBurnRequest& request);

}  // namespace qx
