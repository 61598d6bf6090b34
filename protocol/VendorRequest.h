#pragma once
// The nine vendor request forms: the one place their setup packets are built
// and recognised, shared by the host operations and the emulated chip.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "protocol/WinUsbTypes.h"

namespace qx {

enum class RequestKind {
  ERASE_ADDRESS_BYTE,
  DATA_BYTE,
  COUNT_N,
  DATA_WORD,
  DATA_PACKET,
  CRC_WRITE,
  CRC_CONFIRM,
  GET_FW_VERSION,
  GET_CRC,
};

inline constexpr std::uint8_t kRequestTypeOut = 0x00;  // what the device expects, not the vendor type 0x40
inline constexpr std::uint8_t kRequestTypeIn = 0x90;
inline constexpr std::uint8_t kRequestStream = 0xAA;
inline constexpr std::uint8_t kRequestChecksum = 0xBB;
inline constexpr std::uint8_t kRequestBulkData = 0xCC;
inline constexpr std::uint8_t kRequestReadBack = 0x60;
inline constexpr std::uint16_t kValueFwVersion = 0x0600;
inline constexpr std::uint16_t kValueCrc = 0x0700;
inline constexpr std::uint32_t kPacketSize = 32;

WINUSB_SETUP_PACKET MakeEraseAddressByte(std::uint8_t address);
WINUSB_SETUP_PACKET MakeDataByte(std::uint8_t data);
WINUSB_SETUP_PACKET MakeCountN(std::uint8_t high, std::uint8_t low);
WINUSB_SETUP_PACKET MakeDataWord(const std::uint8_t* bytes4);
WINUSB_SETUP_PACKET MakeDataPacket();
WINUSB_SETUP_PACKET MakeCrcWrite(std::uint16_t index);
WINUSB_SETUP_PACKET MakeCrcConfirm();
WINUSB_SETUP_PACKET MakeGetFwVersion(std::uint16_t value = kValueFwVersion);
WINUSB_SETUP_PACKET MakeGetCrc();

// Which form a setup packet is; none for anything the protocol does not define.
std::optional<RequestKind> ClassifyRequest(const WINUSB_SETUP_PACKET& setup);
const char* RequestName(RequestKind kind);
std::optional<RequestKind> RequestKindFromName(const std::string& name);

// A piece of at most two characters read as PairToByte reads it (see HexPair.h).
std::uint8_t HexPieceToByte(const std::string& piece);
// Splits a hexadecimal text into two-character pieces (an odd tail is a piece of
// its own) and turns each into a byte.
std::vector<std::uint8_t> HexTextToBytes(const std::string& text);
// COUNT_N's two bytes, from N formatted with "%04X".
std::pair<std::uint8_t, std::uint8_t> CountNBytes(int n);
// The checksum address text: "04%02x" (Backup) or "00%02x" (Main) of the offset.
std::string ChecksumAddressText(int offset, bool backup);
// The three erase-command bytes of an OSD start-address text.
std::vector<std::uint8_t> OsdAddressBytes(const std::string& text);

}  // namespace qx
