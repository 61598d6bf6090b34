#pragma once
// The boards a command line can name: listed with what they say of themselves,
// and picked by list index, interface path, serial number or display name.
#include <optional>
#include <string>
#include <vector>

#include "usb/CWinUsbDevice.h"

namespace qx {

struct BoardListing {
  int index = 0;
  std::string name;
  std::string path;
  std::string serial;  // empty when the board reports none
  USB_DEVICE_DESCRIPTOR descriptor{};
  std::string location;  // "Port_#0003.Hub_#0001", empty when unknown
};

// The device list of `device` (after discovery) joined with the backend's view of each board.
std::vector<BoardListing> ListBoards(CWinUsbDevice& device);

// The index `selector` names; empty selects the first board. An unknown or
// ambiguous selector gives no index and an error that lists the candidates.
std::optional<int> ChooseBoard(const std::vector<BoardListing>& boards, const std::string& selector,
                               std::string& error);

// "0  Port3(Quarvex)  \\?\usb#...  serial QUARVEX"
std::string DescribeBoard(const BoardListing& board);

}  // namespace qx
