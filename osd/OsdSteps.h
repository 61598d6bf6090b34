#pragma once
// The OSD page's work as functions over a context: reading a region's file,
// burning one region, and the chain of the three. Each tells the view what the
// page shows; true when every request was accepted.
#include <array>
#include <string>

#include "osd/OsdBurnContext.h"

namespace qx {

// A region's Open button: `path` is what the file dialog gave, empty when
// cancelled. Gives the region's text (empty when nothing was read).
std::string LoadOsdRegionFile(OsdBurnContext& ctx, OsdRegion region, const std::string& path);

// One region: an erase command at the typed address, then the data one byte
// per request, filled with 0xFF to whole 32-byte chunks.
BOOL BurnOsdRegion(OsdBurnContext& ctx, OsdRegion region, const std::string& data);
BOOL EraseOsdBlock(OsdBurnContext& ctx, const std::string& addressText);
BOOL StreamOsdData(OsdBurnContext& ctx, const std::string& data);

// The Burn button: colour, command and font in turn; `data` in OsdRegion's order.
BOOL BurnOsdData(OsdBurnContext& ctx, const std::array<std::string, 3>& data);

}  // namespace qx
