#pragma once
// A firmware file, by path, to an image: read, choose the format by the
// extension, parse. What the Open button and qxprog convert share.
#include <span>
#include <string>

#include "image/FirmwareFile.h"
#include "image/ImageLayout.h"

namespace qx {

struct FirmwareLoad {
  enum class Outcome {
    kLoaded,
    kNotFirmware,  // another extension: nothing is parsed
    kRefused,      // `message` says why
  };
  Outcome outcome = Outcome::kRefused;
  LoadedImage image;
  std::string message;
  std::string detail;  // with some refusals: where the file is damaged, e.g. "line 7: wrong checksum ..."
};

FirmwareLoad LoadFirmwareFile(const std::string& path);

// The parse step alone, for a file's bytes already in memory; `contents` is
// used as scratch space.
FirmwareLoad LoadFirmwareBytes(FirmwareFormat format, std::span<char> contents);

}  // namespace qx
