#pragma once
// Setting the firmware page up before a burn: its first state, the board it
// was opened on, the options and the image file.
#include <string>

#include "programming/FwBurnContext.h"
#include "protocol/Products.h"

namespace qx {

// Options to their initial selections, the first log line, flags cleared.
void InitFwPage(FwBurnContext& ctx, FwPageData& data);
// The product's flags, and the memory size the chip code states.
void SetUpForOpenedDevice(FwBurnContext& ctx, FwPageData& data);

void SelectMemSize(FwPageData& data, int index, const std::string& text);
void SelectCrc(FwBurnContext& ctx, FwPageData& data, int index);
void SelectBurnType(FwPageData& data, int index);

// Loads a firmware file as the Open button does: `path` is what the file
// dialog gave (empty when cancelled). The image is shown and its version logged.
void LoadFwImage(FwBurnContext& ctx, FwPageData& data, const std::string& path);

// Sets the product flag the rules name.
void SetProductFlag(FwPageData& data, ProductFlag flag);

}  // namespace qx
