#pragma once
// OSD data files: hexadecimal text, two digits a byte, with spaces and line
// breaks anywhere. The loader only drops those separators; every other
// character is kept as it is and gets its meaning when the burn sends it.
#include <cstdint>
#include <string>
#include <string_view>

namespace qx {

// OSD regions hold a few hundred KiB at most; anything far larger is not an
// OSD data file and is refused before it is read.
inline constexpr std::uintmax_t kMaxOsdFileBytes = std::uintmax_t{64} << 20;

struct OsdFileText {
  std::string text;     // the OSD data text; empty when nothing could be read
  std::string failure;  // what to tell the operator when the file could not be read
};

// Reads the file's bytes up to the first zero byte (the bytes are the text)
// and removes every CR, LF and space.
OsdFileText ReadOsdFile(const std::string& path);

// The file's bytes as they are, whole, refused as ReadOsdFile refuses them;
// `text` holds the bytes.
OsdFileText ReadOsdFileBytes(const std::string& path);

// The same text from a file's bytes already in memory.
std::string OsdTextFromBytes(std::string_view bytes);

}  // namespace qx
