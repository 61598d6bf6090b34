#pragma once
// Reading a firmware file from disk, with its format taken from its extension.
#include <cstddef>
#include <memory>
#include <span>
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
  // Left uninitialised before the read: large files are read once, not cleared first.
  std::unique_ptr<char[]> data;
  std::size_t size = 0;
  std::string reason;  // the platform's text for a failure

  std::span<char> Contents() { return {data.get(), size}; }
};

// Opens `path` as a regular file and reads it whole when it holds at most
// `maxBytes`; a larger file is not read. `readContents` false only checks that
// the file can be opened.
FirmwareFileRead ReadFirmwareFile(const std::string& path, std::size_t maxBytes, bool readContents = true);

// The text a text format reads: the contents up to the first zero byte.
std::span<char> TextUpToFirstZero(std::span<char> contents);

}  // namespace qx
