#pragma once
// A model of the chip as the host relies on it. Where the host's expectations
// leave the device open, this model chooses:
// - An erase command at an address that is a multiple of 256 KiB clears that
//   whole 256 KiB bank; at any other address it clears up to the next 64 KiB
//   boundary.
// - The first erase command after anything else sets the write position; further
//   erase commands in a row only clear (so the four erases of product 0x2202
//   leave the data going to 0x020000).
// - GET_CRC answers, from the flash, for the range the last checksum record's
//   address implies (bank start up to that address): CRC8 for a 1-byte read,
//   CRC32 for a 4-byte read. Product 0x2202 answers the CRC32 of the bytes it
//   was streamed, less their last four. Product 0x2404 answers, for a stream of
//   0x7FE0 bytes or more, the CRC8 of the whole memory up to and including the
//   checksum address, followed by 65535 bytes of 0xFF. The byte at the checksum
//   address is the image's own when the stream reached it (an image as long as
//   the memory, and every 64K+192K burn), else the record's checksum byte.
// - The chip knows only how many bytes it was streamed, and the host pads
//   images to 32 bytes: an image of 0x7FC1 to 0x7FDF bytes arrives as 0x7FE0
//   bytes, like one of 0x7FE0. The chip answers both with the second CRC8,
//   which the host expects only from 0x7FE0 bytes on, so on an emulated 0x2404
//   board a CRC8 burn of 0x7FC1 to 0x7FDF unpadded bytes reports "CRC
//   Verification fail" (0x7FC0 bytes or fewer, and 0x7FE0 or more, verify).
// - COUNT_N is refused unless N equals the number of whole 32-byte blocks sent.
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

#include "emulator/BoardDescription.h"
#include "emulator/SparseFlash.h"
#include "protocol/WinUsbTypes.h"

namespace qx {

class EmulatedChip {
 public:
  static constexpr std::uint32_t kFlashSize = SparseFlash::kSize;  // the whole 24-bit address space

  explicit EmulatedChip(BoardDescription spec);

  // Handles one control transfer as the device would; false is a stall or a
  // vanished device. `setup.Length` is the data-stage length.
  bool HandleTransfer(const WINUSB_SETUP_PACKET& setup, std::uint8_t* data, std::uint32_t length,
                      std::uint32_t* transferred);
  USB_DEVICE_DESCRIPTOR Descriptor() const;

  const BoardDescription& Spec() const { return m_spec; }
  bool Gone() const;
  void Unplug();  // every later transfer fails
  std::vector<std::uint8_t> ReadFlash(std::uint32_t address, std::uint32_t count) const;
  long TransferCount() const;
  bool CrcConfirmed() const;
  std::vector<std::uint16_t> ChecksumRecord() const;  // the CRC_WRITE indices since the last erase

 private:
  bool Handle(RequestKind kind, const WINUSB_SETUP_PACKET& setup, std::uint8_t* data, std::uint32_t length,
              std::uint32_t* transferred);
  void Erase(std::uint32_t address);
  void Program(std::uint8_t byte);
  bool ReadCrc(std::uint8_t* data, std::uint32_t length, std::uint32_t* transferred) const;
  std::uint32_t RecordAddress() const;

  mutable std::mutex m_mutex;
  BoardDescription m_spec;
  SparseFlash m_flash;
  std::vector<std::uint8_t> m_eraseBytes;
  std::vector<std::uint16_t> m_record;
  std::uint32_t m_streamStart = 0;
  std::uint32_t m_writePos = 0;
  std::uint32_t m_streamed = 0;
  bool m_inEraseRun = false;
  bool m_confirmed = false;
  bool m_gone = false;
  long m_transfers = 0;
};

}  // namespace qx
