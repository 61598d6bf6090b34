/*
 * Gathers the three texts, burns them and, on failure, works out from the device's transfer
 * counter whether the flash can have changed.
 */
#include "osd/OsdBurn.h"

#include "osd/OsdSteps.h"

namespace qx {

OsdBurnResult BurnOsdRegions(CWinUsbDevice& device, CWaits& waits, IOsdPageView& view, const OsdBurnRequest& request) {
  OsdBurnContext ctx{device, waits, view};
  constexpr OsdRegion kRegions[] = {OsdRegion::Color, OsdRegion::Cmd, OsdRegion::Font};
  std::array<std::string, 3> data;
  for (std::size_t i = 0; i < 3; ++i) {
    // Requests list colour, command, font; the data is stored by the region's own value.
    const std::size_t slot = static_cast<std::size_t>(kRegions[i]);
    data[slot] = request.texts ? (*request.texts)[i] : LoadOsdRegionFile(ctx, kRegions[i], request.files[i]);
  }
  // The ordinal the burn's first transfer will get, taken just before it starts.
  const std::uint64_t first = device.TransferCount() + 1;
  OsdBurnResult result;
  if (BurnOsdData(ctx, data)) {
    result.effect = OsdBurnEffect::Completed;
    return result;
  }
  // With 10 transfers before, `first` is 11; a count still at 10 gives 0, and 13 gives 3.
  const std::uint64_t sent = device.TransferCount() + 1 - first;
  result.failure = device.FailureSince(first);
  // The first erase request refused leaves the flash as it was.
  result.effect = sent == 0                                            ? OsdBurnEffect::NothingStarted
                  : result.failure && result.failure->ordinal == first ? OsdBurnEffect::FailedUnchanged
                                                                       : OsdBurnEffect::FailedChanged;
  result.message = ctx.said;
  return result;
}

}  // namespace qx
