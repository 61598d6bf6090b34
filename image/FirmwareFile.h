#pragma once
// Reading a firmware file from disk, with its format taken from its extension.
#include <cstddef>
#include <string>

namespace qx {

enum class FirmwareFormat { kHex, kBin, kTxt, kOther };

// The text after the last dot of the file name, lower-cased; empty without one.
std::string LowerExtension(const std::string& path);
FirmwareFormat FirmwareFormatOf(const std::string& extension);

// Large enough for a HEX or text file describing the largest image in any
// usual layout.
inline constexpr std::size_t kMaxFirmwareTextBytes = std::size_t{128} << 20;

struct FirmwareFileRead {
  enum class Status { kRead, kFailed, kTooLarge };
  Status status = Status::kFailed;
  std::string contents;
  std::string reason;  // the platform's text for a failure
};

// Opens `path` as a regular file and reads it whole when it holds at most
// `maxBytes`; a larger file is not read. `readContents` false only checks that
// the file can be opened.
FirmwareFileRead ReadFirmwareFile(const std::string& path, std::size_t maxBytes, bool readContents = true);

// The text a text format reads: the contents up to the first zero byte.
void CutAtFirstZero(std::string& contents);

}  // namespace qx
