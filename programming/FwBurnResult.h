#pragma once
// What a firmware burn or read-back did, as values: how far it got, whether
// the flash changed, the transfer that failed it, and what it wrote and read.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "usb/TransferFailure.h"

namespace qx {

// The burn's stages in the order it runs them.
enum class FwBurnStage { Check, VersionRead, Erase, Stream, Checksum, Verify, Done };

// Where a burn left the chip's flash.
enum class FwFlashEffect {
  NothingStarted,    // refused before any request (options, image, product checks)
  FailedUnchanged,   // failed before the flash changed (version read, first erase request)
  FailedChanged,     // failed after it changed: the chip needs a new burn
  Completed,         // every request accepted, and verified where the product reads back
};

struct FwBurnResult {
  FwBurnStage stage = FwBurnStage::Check;  // the stage it failed in, or Done
  FwFlashEffect effect = FwFlashEffect::NothingStarted;
  std::optional<TransferFailure> failure;  // the failed transfer that ended it, if one did
  std::string chipVersion;                 // hex pairs ("01 02 03"), empty until read
  std::optional<std::uint32_t> crcWritten;  // the checksum the record wrote
  std::optional<std::uint32_t> crcRead;     // the chip's answer to the read-back
  bool verified = false;  // completed and the checksum read back matched
  int memSize = 0;
  bool crc32 = false;
  bool backup = false;
  std::size_t imageLength = 0;  // the image as loaded, 0 when none was
  std::string message;          // the operator's last line or box of the run, as shown

  bool Completed() const { return effect == FwFlashEffect::Completed; }
};

// Progress within a stage: `current` of `total` units (bytes, words or packets
// while streaming), reported at each 5 % step.
using FwBurnProgress = std::function<void(FwBurnStage stage, long long current, long long total)>;

}  // namespace qx
