#pragma once
// A board is burnt once. A board that passed and is still seated is not burnt
// again when the station is stopped and started again; a serial number that
// already passed the job in the station's journal is burnt again only when
// the job or the operator allows it, and its record says it is a re-burn.
#include <mutex>
#include <set>
#include <string>

namespace qx {

// The boards (by interface path) that passed and have not been unplugged
// since. Outlives the stations of one run: the front end keeps it across
// Stop and Start and tells it of unplugs while no station runs. Any thread.
class SeatedPasses {
 public:
  void Passed(const std::string& path);
  void Unplugged(const std::string& path);
  bool Contains(const std::string& path) const;

 private:
  mutable std::mutex m_mutex;
  std::set<std::string> m_paths;
};

// The serial numbers of the records in the journal at `path` that passed the
// job whose file has `jobSha256`. A journal that cannot be read, and lines
// that are not records, give nothing.
std::set<std::string> SerialsThatPassed(const std::string& path, const std::string& jobSha256);

}  // namespace qx
