#pragma once
// How one control transfer ended, as a value every backend gives in the same
// terms, mapped from its system's own codes in one function of its own.
namespace qx {

enum class TransferStatus {
  Done,      // the device answered
  Refused,   // the device stalled the request: it is there and said no
  Vanished,  // the device is gone (unplugged, or removed by the system)
  TimedOut,  // no answer within the stack's timeout
  TooLarge,  // the data stage is longer than the stack carries
  NotOpen,   // the file has no usable handle left
  Failed,    // anything else the stack reported
};

// "done", "refused", "vanished", "timed out", "too large", "not open", "failed".
constexpr const char* TransferStatusText(TransferStatus status) {
  switch (status) {
    case TransferStatus::Done: return "done";
    case TransferStatus::Refused: return "refused";
    case TransferStatus::Vanished: return "vanished";
    case TransferStatus::TimedOut: return "timed out";
    case TransferStatus::TooLarge: return "too large";
    case TransferStatus::NotOpen: return "not open";
    case TransferStatus::Failed: return "failed";
  }
  return "failed";
}

}  // namespace qx
