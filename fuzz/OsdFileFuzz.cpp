// An OSD data file's bytes through the loader, then every two-character piece
// of the text through the conversion the region burn sends it with.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "osd/OsdFileLoader.h"
#include "protocol/HexPair.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text = qx::OsdTextFromBytes({reinterpret_cast<const char*>(data), size});
  if (text.size() > size || text.find_first_of(std::string_view("\r\n \0", 4)) != std::string::npos)
    __builtin_trap();
  unsigned sum = 0;
  for (std::size_t at = 0; at < text.size(); at += 2)
    sum += qx::PairToByte(text.data() + at, std::min<std::size_t>(2, text.size() - at));
  return static_cast<int>(sum & 0);
}
