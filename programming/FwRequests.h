#pragma once
// The firmware burn's vendor requests on a context's connection, each followed
// by the wait the device needs; true when the device accepted every request.
#include "programming/FwBurnContext.h"

namespace qx {

BOOL SendCountN(FwBurnContext& ctx, int n);
BOOL WriteDataByte(FwBurnContext& ctx, BYTE data);
BOOL WriteDataWord(FwBurnContext& ctx, const BYTE* bytes4);
BOOL WriteDataPacket(FwBurnContext& ctx, const BYTE* bytes32);
BOOL EraseImageArea(FwBurnContext& ctx, const FwPageData& data);
BOOL EraseBlocks2202(FwBurnContext& ctx);
// The checksum records, each announced in the log.
BOOL WriteCrc8(FwBurnContext& ctx, const FwPageData& data);
BOOL WriteCrc32(FwBurnContext& ctx, const FwPageData& data);
BOOL ConfirmCrc(FwBurnContext& ctx);

}  // namespace qx
