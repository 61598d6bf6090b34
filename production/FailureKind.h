#pragma once
// Why a board failed, as a kind a report can count, and what the operator
// does with the board: re-seat it and burn it again, set it aside, or call the
// line engineer. The kind and the action are record keys (`failure`,
// `action`); the action's text is what the tile and the terminal show first.
#include <string>

#include "production/FailureDetail.h"

namespace qx {

// How the board's run ended, where the facts cannot tell it.
enum class FailureEnd {
  Burn,     // the burn itself failed: the facts say how
  Stopped,  // the run was abandoned under it
  Error,    // the station failed it: no thread, an exception, a trace or record not written
};

struct FailureKind {
  std::string failure;  // "refused", "vanished", "timed_out", "checksum_mismatch", "open_failed",
                        // "file_fault", "job_fault", "stopped", "error"
  std::string action;   // "reseat_retry", "set_aside", "call_engineer"
};

FailureKind ClassifyFailure(const FailureFacts& facts, FailureEnd end);

// The action in the operator's language: "Re-seat the board and burn it again" ...
std::string ActionText(const std::string& action);
// The failure kind in the operator's language: "Board disconnected" ...; one it
// does not know (a newer station's kind, an older one's log text) as it is.
std::string FailureText(const std::string& failure);
// A pass in the operator's language: read back and matched, or only written
// (products without a read-back).
std::string PassText(bool verified);

}  // namespace qx
