/*
 * Parses location texts and typed slot names into one BoardLocation, so comparing and ordering
 * work on numbers, not spelling. "Port_#0003.Hub_#0001" and "hub 1 port 3" both give hub {1}, port
 * 3. The parsers move one position through the text and accept it only when all of it is consumed.
 */
#include "usb/BoardLocation.h"

#include <cctype>

namespace qx {
namespace {

// A decimal number of 1 to `maxDigits` digits starting at `at`; advances `at`.
std::optional<int> ReadNumber(const std::string& text, std::size_t& at, std::size_t maxDigits) {
  const std::size_t start = at;
  while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) && at - start < maxDigits) ++at;
  // A digit left over after the limit refuses the number instead of splitting it: "12345" with a
  // limit of 4 gives none. The limit also keeps stoi within int.
  if (at == start || (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])))) return std::nullopt;
  return std::stoi(text.substr(start, at - start));
}

// On a mismatch the position stays put, so the caller can try another literal there.
bool Skip(const std::string& text, std::size_t& at, const char* literal) {
  const std::string expected(literal);
  if (text.compare(at, expected.size(), expected) != 0) return false;
  at += expected.size();
  return true;
}

}  // namespace

std::optional<BoardLocation> ParseLocation(const std::string& text) {
  BoardLocation location;
  std::size_t at = 0;
  if (!Skip(text, at, "Port_#")) return std::nullopt;
  const auto port = ReadNumber(text, at, 4);
  if (!port || !Skip(text, at, ".Hub_#")) return std::nullopt;
  const auto hub = ReadNumber(text, at, 4);
  if (!hub) return std::nullopt;
  location.port = *port;
  location.hub.push_back(*hub);
  // libusb's port chain, one "-N" per hub between the root and the board (USB allows seven tiers).
  while (at < text.size() && location.hub.size() < 8) {
    if (!Skip(text, at, "-")) return std::nullopt;
    const auto next = ReadNumber(text, at, 3);
    if (!next) return std::nullopt;
    location.hub.push_back(*next);
  }
  // Catches text left when the loop stops at eight numbers.
  if (at != text.size()) return std::nullopt;
  return location;
}

std::optional<BoardLocation> ParsePortName(const std::string& text) {
  if (auto location = ParseLocation(text)) return location;
  std::string slot = text;
  // The separator is four bytes, two spaces around a two-byte dot, and shrinks to one space.
  if (const auto dot = slot.find(" \xC2\xB7 "); dot != std::string::npos) slot.replace(dot, 4, " ");
  std::size_t at = 0;
  BoardLocation location;
  if (!Skip(slot, at, "hub ")) return std::nullopt;
  for (;;) {
    const auto number = ReadNumber(slot, at, 4);
    // Checked before the push, so a ninth number is refused, the same limit as in ParseLocation.
    if (!number || location.hub.size() == 8) return std::nullopt;
    location.hub.push_back(*number);
    if (!Skip(slot, at, "-")) break;
  }
  const auto port = Skip(slot, at, " port ") ? ReadNumber(slot, at, 4) : std::nullopt;
  if (!port || at != slot.size()) return std::nullopt;
  location.port = *port;
  return location;
}

std::string PortNameProblem(const std::string& text) {
  if (ParsePortName(text)) return {};
  return "expected a location such as Port_#0003.Hub_#0001 (or its slot, \"hub 1 port 3\"), got \"" + text + "\"";
}

// Two texts that don't parse are never the same place, even when identical or both empty.
bool SamePlace(const std::string& portName, const std::string& locationText) {
  const auto typed = ParsePortName(portName);
  const auto location = ParseLocation(locationText);
  return typed && location && *typed == *location;
}

std::string SlotName(const BoardLocation& location) {
  std::string hub;
  for (const int number : location.hub) hub += (hub.empty() ? "" : "-") + std::to_string(number);
  return "hub " + hub + " \xC2\xB7 port " + std::to_string(location.port);
}

std::string SlotName(const std::string& locationText) {
  const auto location = ParseLocation(locationText);
  return location ? SlotName(*location) : locationText;
}

// The hub list is compared before the port, so hub 1 port 9 sorts ahead of hub 1-2 port 1.
bool SlotOrderLess(const std::string& a, const std::string& b) {
  const auto la = ParseLocation(a), lb = ParseLocation(b);
  if (la && lb) return *la < *lb;
  if (la || lb) return la.has_value();
  return a < b;
}

}  // namespace qx
