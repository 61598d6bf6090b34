#pragma once
// A station's own row in the records database (qx_stations): what a line
// manager sees of it. The station writes its row; the line view reads every
// row and follows the notifications that each write sends on kLineChannel.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "records/RecordsDb.h"

namespace qx {

struct StationState {
  std::string host;
  std::string station;  // its systemd instance or --name; the host's name otherwise
  std::string jobName, jobSha256, jobVersion;
  std::string state = "starting";  // "starting", "waiting", "burning", "stopping", "stopped", "refused"
  int burning = 0;                 // boards being burnt now
  int passed = 0, failed = 0;      // since the station started
  std::string lastFailure, lastAction;
  std::int64_t startedAt = 0, changedAt = 0;  // seconds since 1970, UTC
};

struct StationRow {
  StationState state;
  std::int64_t heartbeat = 0;  // the server's time of the station's last write
  double silentSeconds = 0;    // since that write, by the server's clock
};

// A station that should be heard and is not: its heartbeat older than
// `silentAfter` seconds. One that stopped or was refused said its last word
// and writes no more: it stays as it said.
inline bool IsSilent(const StationRow& row, double silentAfter) {
  return row.silentSeconds > silentAfter && row.state.state != "stopped" && row.state.state != "refused";
}

// Writes the station's row, the heartbeat set to the server's time.
bool WriteStationState(RecordsDb& db, const StationState& state, DbError& error);
// Every station's row, by host and station.
bool ReadStations(RecordsDb& db, std::vector<StationRow>& rows, DbError& error);
// Asks for the stations' notifications on this connection.
bool ListenToLine(RecordsDb& db, DbError& error);
// Waits up to `timeout` for notifications; `changed` gets their payloads
// ("host/station"), empty when none came. False when the connection broke.
bool WaitForLine(RecordsDb& db, std::chrono::milliseconds timeout, std::vector<std::string>& changed,
                 DbError& error);

}  // namespace qx
