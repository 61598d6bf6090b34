/*
 * Copies a template from left to right, replacing each place with the text its filler makes. The
 * result is built apart and assigned only at the end, so a failure leaves the caller's text as it
 * was. Inserted pieces are not searched for places.
 */
#include "cli/docs/Template.h"

#include <algorithm>

namespace qx::cli::docs {
namespace {

bool IsPlaceName(const std::string& name) {
  const auto placeChar = [](char c) { return (c >= 'A' && c <= 'Z') || c == '_'; };
  return !name.empty() && std::all_of(name.begin(), name.end(), placeChar);
}

}  // namespace

bool FillTemplate(std::string& text, const Fillers& fillers, std::string& error) {
  std::string filled;
  std::size_t from = 0;
  for (std::size_t at; (at = text.find('@', from)) != std::string::npos;) {
    const std::size_t end = text.find('@', at + 1);
    const std::string name = end == std::string::npos ? "" : text.substr(at + 1, end - at - 1);
    if (!IsPlaceName(name)) {  // an '@' of the text itself
      // Only the first '@' is passed over, as the second may open a place: in "a@b @NAME@" the
      // name tried first is "b ", then NAME.
      filled += text.substr(from, at + 1 - from);
      from = at + 1;
      continue;
    }
    const auto filler = fillers.find(name);
    if (filler == fillers.end()) {
      error = "no text for @" + name + "@";
      return false;
    }
    std::string piece = filler->second();
    // The template's own line break ends a piece.
    if (piece.ends_with('\n')) piece.pop_back();
    filled += text.substr(from, at - from) + piece;
    from = end + 1;
  }
  text = filled + text.substr(from);
  return true;
}

}  // namespace qx::cli::docs
