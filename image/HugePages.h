#pragma once
// Large buffers are filled right after they are allocated; asking for huge
// pages first turns thousands of page faults into a few, which is most of the
// cost of loading a multi-megabyte file.
#include <cstddef>

namespace qx {

// Advice only: does nothing where the platform has no such thing.
void AdviseHugePages(void* buffer, std::size_t size);

}  // namespace qx
