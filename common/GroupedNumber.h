#pragma once
// Numbers as operators read them in messages and records.
#include <cstdint>
#include <string>

namespace qx {

// 23053 as "23,053".
std::string GroupedNumber(std::uint64_t value);

}  // namespace qx
