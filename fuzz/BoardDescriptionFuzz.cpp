// A board description, as --emulate gives it, through its parser.
#include <cstddef>
#include <cstdint>
#include <string>

#include "emulator/BoardDescription.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const qx::BoardDescriptionResult parsed = qx::ParseBoardDescription(text);
  // Exactly one of the two answers.
  if (parsed.spec.has_value() == !parsed.error.empty()) __builtin_trap();
  if (parsed.spec && parsed.spec->version.size() > 16) __builtin_trap();
  return 0;
}
