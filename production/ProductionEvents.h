#pragma once
// What a production run tells its front end (terminal rows, JSON events, the
// desktop page). Calls come from each board's own engine thread and from the
// hot-plug thread; an implementation guards its own state.
#include <string>

#include "production/BoardRecord.h"

namespace qx {

struct BoardIdentity {
  std::string path;
  std::string name;  // the display name the device list gives it
  std::string serial;
  std::string location;  // "Port_#0003.Hub_#0001-2" (PortLocation), empty when unknown
};

class IProductionEvents {
 public:
  virtual ~IProductionEvents() = default;
  virtual void BoardArrived(const BoardIdentity& board) { (void)board; }
  virtual void BoardLeft(const BoardIdentity& board) { (void)board; }
  virtual void BoardStarted(const BoardIdentity& board) { (void)board; }
  // 0..100, every 5 % of each burn step.
  virtual void BoardProgress(const BoardIdentity& board, int percent) { (void)board, (void)percent; }
  // One log line or message box text, without its line end.
  virtual void BoardLog(const BoardIdentity& board, const std::string& line) { (void)board, (void)line; }
  // The board is not burnt: `why` says so in the operator's words (a serial
  // that already passed the job). It waits until the operator allows it or it is unplugged.
  virtual void BoardHeld(const BoardIdentity& board, const std::string& why) { (void)board, (void)why; }
  // The run ended; `record` is what the records file got (or should have got).
  virtual void BoardFinished(const BoardIdentity& board, const BoardRecord& record) { (void)board, (void)record; }
};

}  // namespace qx
