// The burn and the read-backs of a board, from a page state of their own set up
// as the device selection leaves the window's page.
#include "programming/FirmwareBurn.h"

#include "image/MemorySizes.h"
#include "programming/FwPageSetup.h"

namespace qx {
namespace {

// Starts from a default page state, so nothing carries over from an earlier run. The chip code
// goes in first, so that the setup finds it in `data`.
FwPageData OpenedOnBoard(FwBurnContext& ctx, std::uint16_t chipCode) {
  FwPageData data;
  data.m_wChipCode = chipCode;
  SetUpForOpenedDevice(ctx, data);
  return data;
}

}  // namespace

// Runs after the device setup, so an empty option keeps what the setup left. `memIndex` must be a
// valid index into kMemorySizes, since its label is looked up there.
void ApplyFwBurnOptions(FwBurnContext& ctx, FwPageData& data, const FwBurnOptions& options) {
  if (options.memIndex)
    SelectMemSize(data, *options.memIndex, kMemorySizes[static_cast<std::size_t>(*options.memIndex)].label);
  if (options.crcIndex) SelectCrc(ctx, data, *options.crcIndex);
  if (options.backup) SelectBurnType(data, 1);
}

FwBurnResult BurnFirmwareImage(CWinUsbDevice& device, CWaits& waits, IFwPageView& view, const FwBurnRequest& request,
                               FwBurnProgress progress) {
  // One context serves every step, so `said` can hold a line from the setup or the loading as well
  // as from the burn. It points at the `progress` parameter, which lives until this function
  // returns.
  FwBurnContext ctx{device, waits, view, device.m_wPid, &progress};
  FwPageData data = OpenedOnBoard(ctx, request.chipCode);
  ApplyFwBurnOptions(ctx, data, request.options);
  LoadFwImage(ctx, data, request.imagePath);
  return RunFirmwareBurn(ctx, data);
}

FwReadResult ReadChipVersion(CWinUsbDevice& device, CWaits& waits, IFwPageView& view, std::uint16_t chipCode) {
  FwBurnContext ctx{device, waits, view, device.m_wPid};
  FwPageData data = OpenedOnBoard(ctx, chipCode);
  return GetFwVersion(ctx, data);
}

FwReadResult ReadChipCrc(CWinUsbDevice& device, CWaits& waits, IFwPageView& view, std::uint16_t chipCode,
                         std::optional<int> crcIndex) {
  FwBurnContext ctx{device, waits, view, device.m_wPid};
  FwPageData data = OpenedOnBoard(ctx, chipCode);
  if (crcIndex) SelectCrc(ctx, data, *crcIndex);
  return GetCrc(ctx, data);
}

}  // namespace qx
