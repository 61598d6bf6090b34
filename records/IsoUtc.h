#pragma once
// Seconds since the epoch as the records write their times: "2026-12-17T04:29:25Z".
#include <cstdint>
#include <string>

namespace qx {

std::string IsoUtc(std::int64_t seconds);

}  // namespace qx
