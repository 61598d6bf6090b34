/*
 * Turns request parameters into setup packets and back, and hexadecimal text into the bytes those
 * packets carry. The builders for data sent out go through one helper that fixes the request type
 * and a zero length; the two read-back builders fill the packet themselves. ClassifyRequest
 * reverses them by matching the same constants, so a changed builder needs the matching change
 * there. The text helpers end in HexPieceToByte, and nothing here keeps state between calls.
 */
#include "protocol/VendorRequest.h"

#include "protocol/HexPair.h"

#include <array>
#include <cstdio>
#include <cstdlib>

namespace qx {
namespace {

WINUSB_SETUP_PACKET Out(std::uint8_t request, std::uint16_t value, std::uint16_t index) {
  return {kRequestTypeOut, request, value, index, 0};
}

std::uint16_t Word(std::uint8_t high, std::uint8_t low) { return static_cast<std::uint16_t>(high << 8 | low); }

// Indexed by RequestKind's numeric value, so the order must follow the enum's declaration.
constexpr std::array<const char*, 9> kNames = {"ERASE_ADDRESS_BYTE", "DATA_BYTE",      "COUNT_N",
                                               "DATA_WORD",          "DATA_PACKET",    "CRC_WRITE",
                                               "CRC_CONFIRM",        "GET_FW_VERSION", "GET_CRC"};

}  // namespace

WINUSB_SETUP_PACKET MakeEraseAddressByte(std::uint8_t address) { return Out(kRequestStream, 0x00AA, address); }
WINUSB_SETUP_PACKET MakeDataByte(std::uint8_t data) { return Out(kRequestStream, 0x00BB, data); }
WINUSB_SETUP_PACKET MakeCountN(std::uint8_t high, std::uint8_t low) {
  return Out(kRequestStream, Word(high, 0xBB), Word(0x20, low));
}
// Reads four bytes. Each pair is swapped into its word because the wire order is little-endian: 11
// 22 33 44 gives Value 0x2211 and Index 0x4433, sent again as 11 22 33 44.
WINUSB_SETUP_PACKET MakeDataWord(const std::uint8_t* b) {
  return Out(kRequestBulkData, Word(b[1], b[0]), Word(b[3], b[2]));
}
// Length is still 0 here, and ClassifyRequest tells a packet from a word by a Length of 32 alone:
// until that is set, this reads as DATA_WORD.
WINUSB_SETUP_PACKET MakeDataPacket() { return Out(kRequestBulkData, 0, 0); }
WINUSB_SETUP_PACKET MakeCrcWrite(std::uint16_t index) { return Out(kRequestChecksum, 0x00BB, index); }
WINUSB_SETUP_PACKET MakeCrcConfirm() { return Out(kRequestChecksum, 0xBBCC, 0x00CC); }
WINUSB_SETUP_PACKET MakeGetFwVersion(std::uint16_t value) { return {kRequestTypeIn, kRequestReadBack, value, 0, 0}; }
WINUSB_SETUP_PACKET MakeGetCrc() { return {kRequestTypeIn, kRequestReadBack, kValueCrc, 0, 0}; }

std::optional<RequestKind> ClassifyRequest(const WINUSB_SETUP_PACKET& s) {
  if (s.RequestType == kRequestTypeIn) {
    if (s.Request != kRequestReadBack) return std::nullopt;
    if (s.Value == kValueFwVersion) return RequestKind::GET_FW_VERSION;
    if (s.Value == kValueCrc) return RequestKind::GET_CRC;
    return std::nullopt;
  }
  if (s.RequestType != kRequestTypeOut) return std::nullopt;
  switch (s.Request) {
    case kRequestStream:
      if (s.Value == 0x00AA) return RequestKind::ERASE_ADDRESS_BYTE;
      // A count below 256 has the value of a data byte; its index carries 0x20 on top.
      if ((s.Value & 0xFF) == 0xBB && (s.Index >> 8) == 0x20) return RequestKind::COUNT_N;
      if (s.Value == 0x00BB) return RequestKind::DATA_BYTE;
      return std::nullopt;
    case kRequestBulkData:
      return s.Length == kPacketSize ? RequestKind::DATA_PACKET : RequestKind::DATA_WORD;
    case kRequestChecksum:
      if (s.Value == 0x00BB) return RequestKind::CRC_WRITE;
      if (s.Value == 0xBBCC && s.Index == 0x00CC) return RequestKind::CRC_CONFIRM;
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

const char* RequestName(RequestKind kind) { return kNames[static_cast<std::size_t>(kind)]; }

std::optional<RequestKind> RequestKindFromName(const std::string& name) {
  for (std::size_t i = 0; i < kNames.size(); ++i)
    if (name == kNames[i]) return static_cast<RequestKind>(i);
  return std::nullopt;
}

std::uint8_t HexPieceToByte(const std::string& piece) { return PairToByte(piece.data(), piece.size()); }

// An odd tail is read alone, not padded to the left of the text: "ABC" gives AB 0C.
std::vector<std::uint8_t> HexTextToBytes(const std::string& text) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve((text.size() + 1) / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) bytes.push_back(HexPieceToByte(text.substr(i, 2)));
  return bytes;
}

// Expects 0 to 0xFFFF, since just the first four digits are read: 300 becomes "012C", hence 0x01
// and 0x2C.
std::pair<std::uint8_t, std::uint8_t> CountNBytes(int n) {
  char text[32];
  std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(n));
  const std::string s(text);
  return {HexPieceToByte(s.substr(0, 2)), HexPieceToByte(s.substr(2, 2))};
}

std::string ChecksumAddressText(int offset, bool backup) {
  char text[32];
  std::snprintf(text, sizeof text, backup ? "04%02x" : "00%02x", static_cast<unsigned>(offset));
  return text;
}

// An odd text gets a leading zero, so "12345" gives 01 23 45. The third byte is the text's last
// pair, wherever that lies: "1234" gives 12 34 34, and an empty text three zeros.
std::vector<std::uint8_t> OsdAddressBytes(const std::string& typed) {
  const std::string text = typed.size() % 2 ? "0" + typed : typed;
  auto piece = [&](std::size_t pos) -> std::uint8_t { return pos < text.size() ? HexPieceToByte(text.substr(pos, 2)) : 0; };
  const std::size_t last = text.size() >= 2 ? text.size() - 2 : text.size();
  return {piece(0), piece(2), piece(last)};
}

}  // namespace qx
