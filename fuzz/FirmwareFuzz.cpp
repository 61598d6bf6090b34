// A firmware file's bytes through the loader the Open button and qxprog
// convert use, in the format QX_FUZZ_FORMAT names.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "image/FirmwareLoad.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The loader parses in place, so it gets a copy it may change.
  const auto contents = std::make_unique<char[]>(size);
  if (size) std::memcpy(contents.get(), data, size);
  const qx::FirmwareLoad load = qx::LoadFirmwareBytes(qx::FirmwareFormat::QX_FUZZ_FORMAT, {contents.get(), size});
  if (load.outcome == qx::FirmwareLoad::Outcome::kLoaded) {
    const qx::LoadedImage& image = load.image;
    // What the page relies on: whole 32-byte blocks covering the file's data.
    if (image.bytes.size() % 32 != 0 || image.bytes.size() < image.unpaddedLength ||
        image.bytes.size() - image.unpaddedLength >= 32 ||
        image.padRemainder != static_cast<int>(image.unpaddedLength % 32))
      __builtin_trap();
  }
  return 0;
}
