#pragma once
// The trace file names a production run has handed out, so that no two board
// runs write one file: not two boards alike in all but their product ID, and
// not a board burnt twice in one station run.
#include <mutex>
#include <set>
#include <string>

namespace qx {

class TraceNames {
 public:
  // `wanted` when no run of this job has it yet, otherwise `wanted` + ".2", ".3" and so on.
  std::string Claim(const std::string& wanted);

 private:
  std::mutex m_mutex;
  std::set<std::string> m_given;
};

// A board's first-choice trace name: the base path, then the board's vendor and
// product ID and its instance (the interface path's third '#' field), kept to
// what every file system takes: "trace.2f61_2404.qx-0042".
std::string BoardTracePath(const std::string& base, const std::string& boardPath);

// Whether the boards' trace files can be made beside `base`: its folder must
// exist. False with `error` saying which folder, so a run refuses before the
// first board instead of failing every board after its burn.
bool CheckTraceFolder(const std::string& base, std::string& error);

}  // namespace qx
