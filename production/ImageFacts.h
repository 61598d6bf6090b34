#pragma once
// What an operator is told about a firmware file before boards receive it: its
// length on disk, the image it loads as, and whether that image carries a
// version marker (any text file loads as an image, so a missing marker is the
// sign of a wrong file).
#include <cstddef>
#include <string>

namespace qx {

struct ImageFacts {
  std::size_t fileLength = 0;
  std::size_t imageLength = 0;  // as loaded, padded to whole packets; 0 when it does not load
  bool loaded = false;
  bool versionMarker = false;
  std::string loadMessage;  // why it does not load, when it does not
};

ImageFacts ReadImageFacts(const std::string& path);

inline constexpr const char* kNoVersionMarkerText =
    "no version marker (AA 66 AA 66 AA) in the image: check that this is the right firmware file";

// "file 23,053 bytes, image 8,192 bytes"
std::string LengthsText(const ImageFacts& facts);
// The warning a file without a version marker (or one that does not load) gets; empty for a good image.
std::string ImageWarning(const std::string& path, const ImageFacts& facts);

}  // namespace qx
