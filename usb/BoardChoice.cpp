/*
 * Joins the connection's device list with the backend's present interfaces, then turns a typed
 * selector into one index of that joined list. Each index is the board's position in Devices() at
 * listing time, so it must be used before that list changes.
 */
#include "usb/BoardChoice.h"

#include "usb/DevicePaths.h"

namespace qx {

std::vector<BoardListing> ListBoards(CWinUsbDevice& device) {
  const auto present = device.Backend().PresentInterfaces();
  std::vector<BoardListing> boards;
  for (const auto& entry : device.Devices()) {
    BoardListing board;
    board.index = static_cast<int>(boards.size());
    board.name = entry.deviceName;
    board.path = entry.devicePath;
    // Paths are compared without regard to case. A board with no match is still listed, with its
    // serial, descriptor and location left at their defaults.
    for (const auto& p : present) {
      if (ToLower(p.path) != ToLower(entry.devicePath)) continue;
      board.serial = p.serial;
      board.descriptor = p.descriptor;
      board.location = p.locationInformation;
      break;
    }
    boards.push_back(std::move(board));
  }
  return boards;
}

std::string DescribeBoard(const BoardListing& board) {
  return std::to_string(board.index) + "  " + board.name + "  " + board.path +
         (board.serial.empty() ? "" : "  serial " + board.serial);
}

std::optional<int> ChooseBoard(const std::vector<BoardListing>& boards, const std::string& selector,
                               std::string& error) {
  if (boards.empty()) {
    error = "USB BB device not found!";
    return std::nullopt;
  }
  if (selector.empty()) return 0;
  std::vector<const BoardListing*> matches;
  // A board enters once however many of its fields fit, but fields compete across boards: "1" is
  // ambiguous when it is one board's index and another's serial. Only the display name is
  // case-sensitive.
  for (const auto& b : boards) {
    if (selector == std::to_string(b.index) || ToLower(selector) == ToLower(b.path) ||
        (!b.serial.empty() && ToLower(selector) == ToLower(b.serial)) || selector == b.name)
      matches.push_back(&b);
  }
  if (matches.size() == 1) return matches.front()->index;
  std::string candidates;
  if (matches.empty()) {
    error = "no board matches --device " + selector + "; the boards are:";
    for (const auto& b : boards) candidates += "\n  " + DescribeBoard(b);
  } else {
    error = "--device " + selector + " is ambiguous; it matches:";
    for (const auto* b : matches) candidates += "\n  " + DescribeBoard(*b);
  }
  error += candidates;
  return std::nullopt;
}

}  // namespace qx
