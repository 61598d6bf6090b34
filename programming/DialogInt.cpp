/*
 * Skips leading spaces and one plus sign, which std::from_chars does not accept. The number must
 * reach the text's end: "32 " gives 0.
 */
#include "programming/DialogInt.h"

#include <charconv>

namespace qx {

int DialogInt(const std::string& text) {
  std::size_t start = text.find_first_not_of(' ');
  if (start == std::string::npos) return 0;
  if (text[start] == '+') ++start;
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data() + start, end, value);
  return error == std::errc() && stop == end ? value : 0;
}

}  // namespace qx
