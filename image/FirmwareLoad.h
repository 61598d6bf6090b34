#pragma once
// A firmware file, by path, to an image: read, choose the format by the
// extension, parse. What the Open button and qxprog convert share.
#include <string>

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

}  // namespace qx
