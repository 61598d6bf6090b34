/*
 * Writes seconds since 1970 as UTC text through gmtime_r and strftime; 0 gives
 * "1970-01-01T00:00:00Z".
 */
#include "records/IsoUtc.h"

#include <ctime>

namespace qx {

std::string IsoUtc(std::int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm utc{};
  gmtime_r(&t, &utc);
  char text[40];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

}  // namespace qx
