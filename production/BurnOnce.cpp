/*
 * Keeps two memories that guard against a second burn: a locked set of interface paths, and the
 * serial numbers read back from a journal file. A path enters the set on a pass and leaves it on
 * an unplug. The journal is read anew at each call, one JSON record a line.
 */
#include "production/BurnOnce.h"

#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/FileAccess.h"

namespace qx {

void SeatedPasses::Passed(const std::string& path) {
  std::lock_guard lock(m_mutex);
  m_paths.insert(path);
}

void SeatedPasses::Unplugged(const std::string& path) {
  std::lock_guard lock(m_mutex);
  m_paths.erase(path);
}

bool SeatedPasses::Contains(const std::string& path) const {
  std::lock_guard lock(m_mutex);
  return m_paths.count(path) > 0;
}

std::set<std::string> SerialsThatPassed(const std::string& path, const std::string& jobSha256) {
  std::set<std::string> serials;
  // An empty hash would be found in every line and would equal the empty text that a record
  // without the key gives.
  if (jobSha256.empty()) return serials;
  std::ifstream in(NativePath(path), std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    // Only lines of this job are worth parsing: a journal holds many jobs' records.
    if (line.find(jobSha256) == std::string::npos) continue;
    // Parsing without exceptions turns a torn line into a value that is no object, so it is
    // skipped.
    const auto record = nlohmann::json::parse(line, nullptr, false);
    if (!record.is_object()) continue;
    const auto text = [&](const char* key) {
      const auto it = record.find(key);
      return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    if (text("result") == "pass" && text("job_sha256") == jobSha256 && !text("serial").empty())
      serials.insert(text("serial"));
  }
  return serials;
}

}  // namespace qx
