/*
 * Gathers a firmware file's length, load result and version marker, and words them for the
 * operator. ReadImageFacts does the reading; the two text functions work on its result alone,
 * without touching the file again.
 */
#include "production/ImageFacts.h"

#include <filesystem>
#include <system_error>

#include "image/DataDump.h"
#include "image/FirmwareLoad.h"
#include "platform/FileAccess.h"
#include "production/FailureDetail.h"

namespace qx {

ImageFacts ReadImageFacts(const std::string& path) {
  ImageFacts facts;
  std::error_code error;
  const auto size = std::filesystem::file_size(NativePath(path), error);
  // A size that cannot be read counts as 0 and does not stop the load, which reports its own
  // reason.
  facts.fileLength = error ? 0 : static_cast<std::size_t>(size);
  const FirmwareLoad load = LoadFirmwareFile(path);
  facts.loaded = load.outcome == FirmwareLoad::Outcome::kLoaded;
  if (!facts.loaded) {
    facts.loadMessage = load.outcome == FirmwareLoad::Outcome::kNotFirmware
                            ? "not a firmware file (the name must end in .hex, .bin or .txt)"
                            : load.message;
    return facts;
  }
  facts.imageLength = load.image.bytes.size();
  // The search is given the unpadded length too, since the image's bytes include padding.
  facts.versionMarker = FindImageVersion(load.image.bytes, load.image.unpaddedLength, false).marker;
  return facts;
}

std::string LengthsText(const ImageFacts& facts) {
  return "file " + GroupedNumber(facts.fileLength) + " bytes, image " + GroupedNumber(facts.imageLength) + " bytes";
}

// A load failure is told first, because the marker stays false for a file that was never searched.
std::string ImageWarning(const std::string& path, const ImageFacts& facts) {
  if (!facts.loaded) return path + ": " + facts.loadMessage;
  if (!facts.versionMarker)
    return path + ": " + kNoVersionMarkerText;
  return {};
}

}  // namespace qx
