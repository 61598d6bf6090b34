#pragma once
// What every board of a production run receives: the firmware with the
// options of the firmware page, and the OSD regions when files are given.
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "production/ImageSnapshot.h"
#include "production/OsdSnapshot.h"
#include "production/TraceNames.h"

namespace qx {

class RecordLog;
class IClock;

struct FirmwareOptions {
  std::optional<int> memIndex;  // the Memory Size combo's index; empty: the chip's own
  std::optional<int> crcIndex;  // 0 CRC8, 1 CRC32; empty: the page's default
  bool backup = false;
};

struct OsdFiles {
  std::array<std::string, 3> files;  // colour, command, font
  std::array<std::string, 3> addresses{"54000", "60000", "68000"};
};

struct BurnJob {
  std::shared_ptr<const ImageSnapshot> firmware;  // null: no firmware step
  FirmwareOptions options;
  std::optional<OsdFiles> osd;
  // The OSD files as read at the start (OsdSnapshot::Take); null: each board reads osd's files itself.
  std::shared_ptr<const OsdSnapshot> osdData;
  RecordLog* records = nullptr;  // null: no records
  // Each board's trace goes to this path with the board's IDs and instance appended; empty: none.
  std::string traceBase;
  std::shared_ptr<TraceNames> traceNames = std::make_shared<TraceNames>();  // shared by the job's copies
  // Each board's clock for the protocol waits; empty: the system clock. Tests
  // give every board a manual clock of its own.
  std::function<std::unique_ptr<IClock>()> makeClock;
  // The job file this run burns (its name and the SHA-256 of its bytes); empty: none.
  std::string jobName;
  std::string jobSha256;
  std::string jobVersion;  // the job's own version; empty: none
  // The station's name, which tells two stations on one host apart; empty: not a station.
  std::string stationName;
  // Whether the firmware's image carries its version marker; empty: no firmware step.
  std::optional<bool> imageVersionMarker;
  // The job allows burning again a serial that already passed it.
  bool reburn = false;
  // The OSD files' private copies a job's run burns from; `osd` names them.
  std::vector<std::shared_ptr<const ImageSnapshot>> osdSnapshots;
};

}  // namespace qx
