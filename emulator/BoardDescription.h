#pragma once
// A board described by text: "pid=2404,bcd=021f,version=0102030405" plus
// optional vid, serial, hub, port and fault options.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "protocol/VendorRequest.h"

namespace qx {

struct BoardDescription {
  std::uint16_t vid = 0x2F61;
  std::uint16_t pid = 0x2404;
  std::uint16_t bcd = 0x0100;
  std::vector<std::uint8_t> version = {0x01, 0x00, 0x00};
  std::string serial;            // empty: the board reports none
  int port = 0;                  // 0: assigned from the board's position
  // The bus, then the port of each hub on the way down to the board's hub: {1, 2}
  // is a hub in root port 2 of bus 1 ("hub=1-2").
  std::vector<int> hub = {1};
  std::optional<long> failAfter; // the device is gone after this many transfers
  std::set<RequestKind> stalls;  // request forms the device refuses
  std::set<std::uint32_t> corrupt;  // flash addresses whose programmed byte is stored altered
  std::optional<long> arriveMs;      // plugged in this long after start; empty: present at start
  std::optional<long> leaveMs;       // unplugged this long after start; empty: stays
};

struct BoardDescriptionResult {
  std::optional<BoardDescription> spec;
  std::string error;  // names the bad field when spec is empty
};

BoardDescriptionResult ParseBoardDescription(const std::string& text);

}  // namespace qx
