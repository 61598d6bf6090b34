/*
 * Turns the facts of a failed run into one line of text. DescribeFailure takes the first cause
 * that fits, in the order board not opened, checksums differing, transfer failed, files refused,
 * and the helpers word its parts. The setup packet of a failed transfer is classified once for the
 * step and once for the request's name, and its raw numbers are shown in both cases.
 */
#include "production/FailureDetail.h"

#include <cstdio>

#include "protocol/VendorRequest.h"

namespace qx {
namespace {

// Four kinds fold into "data stream"; a packet that ClassifyRequest cannot place is just a
// "request".
const char* StepOf(const std::optional<RequestKind>& kind) {
  if (!kind) return "request";
  switch (*kind) {
    case RequestKind::ERASE_ADDRESS_BYTE: return "erase";
    case RequestKind::DATA_BYTE:
    case RequestKind::COUNT_N:
    case RequestKind::DATA_WORD:
    case RequestKind::DATA_PACKET: return "data stream";
    case RequestKind::CRC_WRITE: return "checksum record";
    case RequestKind::CRC_CONFIRM: return "checksum confirm";
    case RequestKind::GET_FW_VERSION: return "version read";
    case RequestKind::GET_CRC: return "checksum read-back";
  }
  return "request";
}

std::string RequestText(const WINUSB_SETUP_PACKET& setup) {
  const auto kind = ClassifyRequest(setup);
  char text[96];
  std::snprintf(text, sizeof text, "%s (request %02X, value %04X, index %04X)",
                kind ? RequestName(*kind) : "unknown request", setup.Request, setup.Value, setup.Index);
  return text;
}

// Pads to the width of the checksum: 0x1F reads "1F" as crc8 and "0000001F" as crc32.
std::string Hex(std::uint32_t value, bool crc32) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", crc32 ? 8 : 2, value);
  return text;
}

std::string TransferText(const TransferFailure& failure) {
  const std::string request = RequestText(failure.setup);
  const std::string at = "transfer " + GroupedNumber(failure.ordinal);
  switch (failure.status) {
    case TransferStatus::Vanished:
      // Ordinals count from 1, so a board that vanishes at transfer 1 did so after 0 transfers.
      return "the board vanished at " + at + ", " + request + ", after " + GroupedNumber(failure.ordinal - 1) +
             " transfers";
    case TransferStatus::Refused:
      return "the board refused " + at + ", " + request;
    case TransferStatus::TimedOut:
      return "the board did not answer " + at + ", " + request;
    default:
      return at + " failed (" + TransferStatusText(failure.status) + "), " + request;
  }
}

std::string FilesText(const FailureFacts& facts) {
  std::string text;
  for (const auto& file : facts.files) text += (text.empty() ? "" : ", ") + file;
  if (facts.stage == "firmware")
    text += " (file " + GroupedNumber(facts.fileLength) + " bytes, image " + GroupedNumber(facts.imageLength) +
            " bytes)";
  return text;
}

}  // namespace

std::string DescribeFailure(const FailureFacts& facts) {
  if (!facts.opened) return "open: the board could not be opened (unplugged, or held by another program)";
  const bool crc32 = facts.crcType == "crc32";
  // Both values are needed to compare; a run that ended before the read-back goes on to the
  // transfer below.
  if (facts.crcWritten && facts.crcRead && *facts.crcWritten != *facts.crcRead)
    return facts.stage + ", checksum read-back: written " + Hex(*facts.crcWritten, crc32) + ", read " +
           Hex(*facts.crcRead, crc32) + " (" + facts.crcType + ")";
  if (facts.transfer)
    return facts.stage + ", " + StepOf(ClassifyRequest(facts.transfer->setup)) + ": " + TransferText(*facts.transfer);
  return facts.stage + ": no request failed; the file " + FilesText(facts);
}

}  // namespace qx
