/*
 * Plays the device side of the vendor protocol: each control transfer is counted, classified and
 * applied to a simulated flash. Erase commands set where the stream begins, data requests program
 * bytes from there on, and the checksum record that follows tells ReadCrc which range to answer
 * for. The faults in the board description are applied on the way, as lost devices, stalls and
 * altered bytes. A mutex guards the state that transfers change; the description is fixed at
 * construction and read without it.
 */
#include "emulator/EmulatedChip.h"

#include <algorithm>
#include <cstring>

#include "emulator/ChipChecksums.h"

namespace qx {
namespace {

constexpr std::uint32_t kBank = 0x40000;
constexpr std::uint32_t kSector = 0x10000;
constexpr std::uint32_t kLargeStream = 0x7FE0;

std::uint8_t HighByte(std::uint16_t v) { return static_cast<std::uint8_t>(v >> 8); }
std::uint8_t LowByte(std::uint16_t v) { return static_cast<std::uint8_t>(v & 0xFF); }

}  // namespace

EmulatedChip::EmulatedChip(BoardDescription spec) : m_spec(std::move(spec)) {}

USB_DEVICE_DESCRIPTOR EmulatedChip::Descriptor() const {
  USB_DEVICE_DESCRIPTOR d;
  d.bLength = 18;
  d.bDescriptorType = 1;
  d.bcdUSB = 0x0200;
  d.bMaxPacketSize0 = 64;
  d.idVendor = m_spec.vid;
  d.idProduct = m_spec.pid;
  d.bcdDevice = m_spec.bcd;
  // In a USB descriptor, string index 0 means that there is no such string.
  d.iSerialNumber = m_spec.serial.empty() ? 0 : 3;
  d.bNumConfigurations = 1;
  return d;
}

bool EmulatedChip::HandleTransfer(const WINUSB_SETUP_PACKET& setup, std::uint8_t* data, std::uint32_t length,
                                  std::uint32_t* transferred) {
  std::lock_guard lock(m_mutex);
  // Cleared before any return, so a failed transfer reports 0 bytes.
  if (transferred) *transferred = 0;
  if (m_gone) return false;
  ++m_transfers;
  // With failAfter 3, transfers 1 to 3 are handled and the fourth makes the device vanish for
  // good. Stalled transfers count too; those after the loss do not.
  if (m_spec.failAfter && m_transfers > *m_spec.failAfter) {
    m_gone = true;
    return false;
  }
  const auto kind = ClassifyRequest(setup);
  // A request refused here never reaches Handle, so it does not end a run of erase commands.
  if (!kind || m_spec.stalls.count(*kind)) return false;
  return Handle(*kind, setup, data, length, transferred);
}

// Called with m_mutex held. The mutex is not recursive, so neither this nor its helpers may call
// the public methods that lock it.
bool EmulatedChip::Handle(RequestKind kind, const WINUSB_SETUP_PACKET& setup, std::uint8_t* data,
                          std::uint32_t length, std::uint32_t* transferred) {
  const std::uint8_t mode = HighByte(m_spec.bcd);
  if (kind != RequestKind::ERASE_ADDRESS_BYTE) m_inEraseRun = false;
  switch (kind) {
    case RequestKind::ERASE_ADDRESS_BYTE:
      m_eraseBytes.push_back(LowByte(setup.Index));
      // The address comes in three requests, high byte first: 02, 00, 00 gives 0x020000. Nothing
      // is erased until the third.
      if (m_eraseBytes.size() == 3) {
        const std::uint32_t address = m_eraseBytes[0] << 16 | m_eraseBytes[1] << 8 | m_eraseBytes[2];
        m_eraseBytes.clear();
        // Only the first erase of a run starts a new stream and drops the old record and its
        // confirmation.
        if (!m_inEraseRun) {
          m_streamStart = m_writePos = address;
          m_streamed = 0;
          m_record.clear();
          m_confirmed = false;
        }
        m_inEraseRun = true;
        Erase(address);
      }
      return true;
    case RequestKind::DATA_BYTE:
      Program(LowByte(setup.Index));
      return true;
    case RequestKind::COUNT_N:
      if (mode != 0x02) return false;
      // N has its high byte in the high byte of Value and its low byte in the low byte of Index.
      // After 64 streamed bytes it must be 2.
      return static_cast<std::uint32_t>(HighByte(setup.Value) << 8 | LowByte(setup.Index)) == m_streamed / 32;
    case RequestKind::DATA_WORD:
      if (mode != 0x02) return false;
      // The order in flash is Value low, Value high, Index low, Index high.
      for (std::uint8_t b : {LowByte(setup.Value), HighByte(setup.Value), LowByte(setup.Index), HighByte(setup.Index)})
        Program(b);
      return true;
    case RequestKind::DATA_PACKET:
      if (mode != 0x03 || length != kPacketSize || !data) return false;
      for (std::uint32_t i = 0; i < length; ++i) Program(data[i]);
      if (transferred) *transferred = length;
      return true;
    case RequestKind::CRC_WRITE:
      m_record.push_back(setup.Index);
      return true;
    case RequestKind::CRC_CONFIRM:
      m_confirmed = true;
      return true;
    case RequestKind::GET_FW_VERSION: {
      // A host asking for fewer bytes than the version has gets only the first ones; one asking
      // for more learns the real count from `transferred`.
      const auto n = std::min<std::size_t>(length, m_spec.version.size());
      // A board may be described with no version bytes: then nothing is copied.
      if (data && n) std::memcpy(data, m_spec.version.data(), n);
      if (transferred) *transferred = static_cast<std::uint32_t>(n);
      return true;
    }
    case RequestKind::GET_CRC:
      return ReadCrc(data, length, transferred);
  }
  return false;
}

void EmulatedChip::Erase(std::uint32_t address) {
  // 0x040000 is a bank start and clears up to 0x080000; 0x012345 clears from there up to 0x020000.
  // A 24-bit address gives an end of at most 0x1000000, the size of the flash.
  const std::uint32_t end = address % kBank == 0 ? address + kBank : (address / kSector + 1) * kSector;
  m_flash.Erase(address, end);
}

void EmulatedChip::Program(std::uint8_t byte) {
  const std::uint32_t pos = m_writePos++;
  ++m_streamed;
  // A corrupt address stores its byte with the lowest bit flipped, 0x41 as 0x40, so a checksum
  // read over it differs from the one for the data sent.
  const std::uint8_t stored = m_spec.corrupt.count(pos) ? static_cast<std::uint8_t>(byte ^ 0x01) : byte;
  m_flash.Program(pos, stored);
}

// The first three record entries carry the address in their low bytes, high byte first. A shorter
// record gives 0, which makes the range in ReadCrc empty.
std::uint32_t EmulatedChip::RecordAddress() const {
  if (m_record.size() < 3) return 0;
  return LowByte(m_record[0]) << 16 | LowByte(m_record[1]) << 8 | LowByte(m_record[2]);
}

bool EmulatedChip::ReadCrc(std::uint8_t* data, std::uint32_t length, std::uint32_t* transferred) const {
  if (!data || (length != 1 && length != 4)) return false;
  const std::uint32_t address = std::min(RecordAddress(), kFlashSize);
  // Integer division rounds down to the bank start: address 0x050000 gives bank 0x040000 and a
  // range of 0x10000 bytes.
  const std::uint32_t bank = address / kBank * kBank;
  const auto memory = m_flash.Read(bank, address - bank);
  if (length == 4) {
    std::uint32_t crc = chip::Crc32Words(memory);
    if (m_spec.pid == 0x2202) {
      // The test keeps the unsigned subtraction from wrapping on a very short stream. After 32
      // bytes the CRC covers the first 28.
      const std::uint32_t count = m_streamed >= 4 ? m_streamed - 4 : 0;
      crc = chip::Crc32Words(m_flash.Read(m_streamStart, count));
    }
    // Most significant byte first: 0x12345678 is sent as 12 34 56 78.
    for (int i = 0; i < 4; ++i) data[i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
  } else {
    std::uint8_t crc = chip::Crc8(memory);
    if (m_spec.pid == 0x2404 && m_streamed >= kLargeStream) {
      // The whole memory: its last byte is the image's own where the stream
      // reached it, else the checksum byte the record put there.
      const bool streamedOver = address >= m_streamStart && address - m_streamStart < m_streamed;
      // The checksum byte is the record's fourth entry; without one, 0xFF stands in.
      const std::uint8_t recordByte = m_record.size() >= 4 ? LowByte(m_record[3]) : 0xFF;
      crc = chip::Crc8Step(crc, streamedOver ? m_flash.Read(address, 1).front() : recordByte);
      for (int i = 0; i < 65535; ++i) crc = chip::Crc8Step(crc, 0xFF);
    }
    data[0] = crc;
  }
  if (transferred) *transferred = length;
  return true;
}

bool EmulatedChip::Gone() const {
  std::lock_guard lock(m_mutex);
  return m_gone;
}

void EmulatedChip::Unplug() {
  std::lock_guard lock(m_mutex);
  m_gone = true;
}

std::vector<std::uint8_t> EmulatedChip::ReadFlash(std::uint32_t address, std::uint32_t count) const {
  std::lock_guard lock(m_mutex);
  // The address is limited first, so that kFlashSize - address cannot wrap; a read from the end on
  // gives no bytes.
  address = std::min(address, kFlashSize);
  count = std::min(count, kFlashSize - address);
  return m_flash.Read(address, count);
}

long EmulatedChip::TransferCount() const {
  std::lock_guard lock(m_mutex);
  return m_transfers;
}

bool EmulatedChip::CrcConfirmed() const {
  std::lock_guard lock(m_mutex);
  return m_confirmed;
}

std::vector<std::uint16_t> EmulatedChip::ChecksumRecord() const {
  std::lock_guard lock(m_mutex);
  // The copy is made before the lock is released, so the caller's record does not change with
  // later transfers.
  return m_record;
}

}  // namespace qx
