#pragma once
// One board of a production run: its own connection (its own exclusive claim),
// its own firmware and OSD pages and views, its own waits and trace. Nothing
// in it is shared with another board but the backend, so a board that fails,
// stalls or is pulled affects only itself. Threads and rules: docs/architecture.md.
#include <memory>

#include "production/BoardRecord.h"
#include "production/BurnJob.h"
#include "production/ProductionEvents.h"
#include "production/TraceNames.h"
#include "usb/UsbBackend.h"

namespace qx {

class BoardEngine {
 public:
  BoardEngine(std::shared_ptr<IUsbBackend> backend, BoardIdentity board, const BurnJob& job, IProductionEvents& events);

  // Burns the board on the calling thread and returns its record, already
  // appended to the records file when the job keeps one.
  BoardRecord Run();
  // Ends a board that could not be burnt at all (its thread did not start, or
  // Run threw): `reason` becomes its FAIL record, appended, and its finished event.
  BoardRecord Fail(const std::string& reason);
  // The board's serial already passed the job: its log and record say so.
  void SetReburn(bool reburn) { m_reburn = reburn; }

 private:
  struct Outcome;
  bool BurnFirmware(class CWinUsbDevice& device, class CWaits& waits, Outcome& outcome);
  bool BurnOsd(class CWinUsbDevice& device, class CWaits& waits, Outcome& outcome);
  BoardRecord MakeRecord(const Outcome& outcome) const;

  std::shared_ptr<IUsbBackend> m_backend;
  BoardIdentity m_board;
  const BurnJob& m_job;
  IProductionEvents& m_events;
  bool m_reburn = false;
};

}  // namespace qx
