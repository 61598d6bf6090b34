/*
 * Copies a number's decimal digits, putting in commas counted from the right.
 */
#include "common/GroupedNumber.h"

namespace qx {

std::string GroupedNumber(std::uint64_t value) {
  const std::string digits = std::to_string(value);
  std::string grouped;
  grouped.reserve(digits.size() + digits.size() / 3);
  for (std::size_t at = 0; at < digits.size(); ++at) {
    // Without at > 0, a six-digit number would start with a comma.
    if (at > 0 && (digits.size() - at) % 3 == 0) grouped += ',';
    grouped += digits[at];
  }
  return grouped;
}

}  // namespace qx
