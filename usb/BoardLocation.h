#pragma once
// A board's physical place, read from its location text
// "Port_#PPPP.Hub_#HHHH[-a-b...]": the bus (or Windows hub number), the ports
// of any hubs between, and the board's port. The operator sees it as a slot,
// "hub 1 · port 3" or "hub 1-2 · port 3".
#include <optional>
#include <string>
#include <vector>

namespace qx {

struct BoardLocation {
  std::vector<int> hub;  // the hub field's numbers, the bus first
  int port = 0;

  auto operator<=>(const BoardLocation&) const = default;
};

// Empty for any text that is not a location.
std::optional<BoardLocation> ParseLocation(const std::string& text);
// A location as the operator may type it: the location text itself, or its
// slot, "hub 1-2 · port 3" (the dot may be left out). Empty for anything else.
std::optional<BoardLocation> ParsePortName(const std::string& text);
// Why `text` is no port name ("expected a location such as ..."); empty when it is one.
std::string PortNameProblem(const std::string& text);
// True when the typed port name and the location text name the same place.
bool SamePlace(const std::string& portName, const std::string& locationText);
// "hub 1-2 · port 3" (the dot is U+00B7, in UTF-8).
std::string SlotName(const BoardLocation& location);
// The slot of a location text, or the text itself when it is none (e.g. empty).
std::string SlotName(const std::string& locationText);
// Orders location texts by hub, then port; texts that are no location come last.
bool SlotOrderLess(const std::string& a, const std::string& b);

}  // namespace qx
