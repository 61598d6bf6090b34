/*
 * Parses a comma-separated list of key=value fields into a board description, or into an error for
 * the first problem found. ParseBoardDescription splits the text and passes each field to
 * ApplyField, which checks the value with the small number parsers and stores it over the default.
 * Rules that involve two fields are checked after the loop, so the fields may come in any order.
 */
#include "emulator/BoardDescription.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace qx {
namespace {

// Eight digits at most, so strtoul cannot overflow even where unsigned long has 32 bits. Checking
// each digit first refuses the sign, blanks and "0x" that strtoul would accept.
bool ParseHexNumber(const std::string& text, unsigned long max, unsigned long& out) {
  if (text.empty() || text.size() > 8) return false;
  for (char c : text)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  out = std::strtoul(text.c_str(), nullptr, 16);
  return out <= max;
}

// Two digits make a byte: "0102" gives 01 and 02. Empty text is valid and gives no bytes; 32
// digits give the limit of 16.
bool ParseHexBytes(const std::string& text, std::vector<std::uint8_t>& out) {
  if (text.size() % 2 || text.size() > 32) return false;
  out.clear();
  for (std::size_t i = 0; i < text.size(); i += 2) {
    unsigned long byte = 0;
    if (!ParseHexNumber(text.substr(i, 2), 0xFF, byte)) return false;
    out.push_back(static_cast<std::uint8_t>(byte));
  }
  return true;
}

// Nine digits fit a 32-bit long, so strtol cannot overflow. Negative numbers fail at the '-'.
bool ParseDecimal(const std::string& text, long max, long& out) {
  if (text.empty() || text.size() > 9) return false;
  for (char c : text)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  out = std::strtol(text.c_str(), nullptr, 10);
  return out <= max;
}

// "1", "1-2", "1-2-4": a bus, then up to six hub ports, as a location's hub field writes them.
bool ParseHubChain(const std::string& text, std::vector<int>& hub) {
  std::vector<int> parsed;
  std::size_t start = 0;
  while (true) {
    // Without another dash the number runs to the end of the text. A trailing dash, as in "1-",
    // leaves an empty number, which ParseDecimal refuses.
    const std::size_t dash = std::min(text.find('-', start), text.size());
    long number = 0;
    // The first number is the bus, up to 9999; those after it are ports, up to 255. None may be 0.
    if (!ParseDecimal(text.substr(start, dash - start), parsed.empty() ? 9999 : 255, number) || number < 1) return false;
    parsed.push_back(static_cast<int>(number));
    if (dash == text.size()) break;
    start = dash + 1;
  }
  // One bus and six ports make seven numbers.
  if (parsed.size() > 7) return false;
  hub = std::move(parsed);
  return true;
}

// Returns an empty string on success, else the message for the user. A repeated key replaces the
// earlier value, except stall and corrupt, which add to a set.
std::string ApplyField(BoardDescription& spec, const std::string& key, const std::string& value) {
  unsigned long number = 0;
  long decimal = 0;
  if (key == "vid" || key == "pid" || key == "bcd") {
    if (!ParseHexNumber(value, 0xFFFF, number)) return key + ": expected 1 to 4 hex digits, got \"" + value + "\"";
    (key == "vid" ? spec.vid : key == "pid" ? spec.pid : spec.bcd) = static_cast<std::uint16_t>(number);
  } else if (key == "version") {
    if (!ParseHexBytes(value, spec.version)) return "version: expected 0 to 16 bytes as hex pairs, got \"" + value + "\"";
  } else if (key == "serial") {
    if (value.empty() || value.find_first_of("#\\/ ") != std::string::npos)
      return "serial: must be non-empty without '#', '\\', '/' or blanks";
    spec.serial = value;
  } else if (key == "port") {
    if (!ParseDecimal(value, 255, decimal) || decimal < 1) return "port: expected a number from 1 to 255";
    spec.port = static_cast<int>(decimal);
  } else if (key == "hub") {
    if (!ParseHubChain(value, spec.hub)) return "hub: expected a bus and up to six hub ports, such as 1-2, got \"" + value + "\"";
  } else if (key == "fail-after") {
    // 0 is allowed and makes the very first transfer fail.
    if (!ParseDecimal(value, 999999999, decimal)) return "fail-after: expected a transfer count";
    spec.failAfter = decimal;
  } else if (key == "arrive" || key == "leave") {
    if (!ParseDecimal(value, 86'400'000, decimal)) return key + ": expected milliseconds after start";
    (key == "arrive" ? spec.arriveMs : spec.leaveMs) = decimal;
  } else if (key == "stall") {
    // The name must be one RequestKindFromName knows; whether the board would ever get that
    // request is left to CheckStallsBite, as bcd may still change.
    const auto kind = RequestKindFromName(value);
    if (!kind) return "stall: unknown request \"" + value + "\"";
    spec.stalls.insert(*kind);
  } else if (key == "corrupt") {
    if (!ParseHexNumber(value, 0xFFFFFF, number)) return "corrupt: expected a 24-bit hex flash address";
    spec.corrupt.insert(static_cast<std::uint32_t>(number));
  } else {
    return "unknown field \"" + key + "\"";
  }
  return {};
}

// The firmware burn streams the image in the mode the chip code's high byte
// selects; the OSD burn sends DATA_BYTE whatever the mode.
const char* ModeName(std::uint16_t bcd) {
  switch (bcd >> 8) {
    case 0x00:
    case 0x01: return "byte mode";
    case 0x02: return "word mode";
    case 0x03: return "packet mode";
  }
  return "";  // bcd=04xx and above: the burn streams no image
}

// Where a stream request is sent: empty for requests every mode sends.
const char* ModesSending(RequestKind kind) {
  switch (kind) {
    case RequestKind::COUNT_N:
    case RequestKind::DATA_WORD: return "word mode (bcd=02xx)";
    case RequestKind::DATA_PACKET: return "packet mode (bcd=03xx)";
    default: return "";
  }
}

// A refusal of a request the board is never sent would be a fault that never bites.
std::string CheckStallsBite(const BoardDescription& spec) {
  for (const RequestKind kind : spec.stalls) {
    const std::string modes = ModesSending(kind);
    const std::string mode = ModeName(spec.bcd);
    // The mode name is the start of the text from ModesSending: "word mode" matches "word mode
    // (bcd=02xx)". An empty mode needs its own test, since every string starts with the empty one.
    // With bcd=0100 the mode is "byte mode", so a COUNT_N stall is refused.
    if (modes.empty() || (!mode.empty() && modes.starts_with(mode))) continue;
    char bcd[8];
    std::snprintf(bcd, sizeof bcd, "%04x", spec.bcd);
    return std::string("stall: ") + RequestName(kind) + " is never sent to a board " +
           (mode.empty() ? "without a data stream" : "in " + mode) + " (bcd=" + bcd + "); it is sent in " + modes;
  }
  return {};
}

}  // namespace

BoardDescriptionResult ParseBoardDescription(const std::string& text) {
  BoardDescription spec;
  std::size_t start = 0;
  // `<=` lets empty text enter once and be reported as an empty field. After the last field, start
  // is size + 1 and the loop ends.
  while (start <= text.size()) {
    const std::size_t comma = std::min(text.find(',', start), text.size());
    const std::string field = text.substr(start, comma - start);
    start = comma + 1;
    if (field.empty()) {
      // One trailing comma is accepted: for "port=1," the second round finds an empty field at the
      // end of the text. An empty field elsewhere, as in "port=1,,hub=1", is an error.
      if (comma == text.size() && !text.empty()) break;
      return {std::nullopt, "empty field in board description \"" + text + "\""};
    }
    const auto eq = field.find('=');
    if (eq == std::string::npos) return {std::nullopt, "field \"" + field + "\" has no '='"};
    // Split at the first '=', so a value may itself contain one.
    const std::string error = ApplyField(spec, field.substr(0, eq), field.substr(eq + 1));
    if (!error.empty()) return {std::nullopt, error};
  }
  // Equal times are refused too. With only one of the two given there is nothing to compare.
  if (spec.arriveMs && spec.leaveMs && *spec.leaveMs <= *spec.arriveMs)
    return {std::nullopt, "leave: must come after arrive"};
  if (std::string error = CheckStallsBite(spec); !error.empty()) return {std::nullopt, error};
  return {spec, {}};
}

}  // namespace qx
