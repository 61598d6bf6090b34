/*
 * Builds a board's trace file name from its USB interface path, keeps repeated names apart and
 * checks the folder they go to. BoardTracePath gives the same name for the same path, so a second
 * burn of a board gets a name of its own only through Claim.
 */
#include "production/TraceNames.h"

#include <cctype>
#include <filesystem>
#include <system_error>

#include "platform/FileAccess.h"

namespace qx {
namespace {

// The path's '#'-separated field `index` (0 is the "\\?\usb" head).
std::string PathField(const std::string& path, int index) {
  std::size_t start = 0;
  for (int i = 0; i < index; ++i) {
    start = path.find('#', start);
    if (start == std::string::npos) return {};
    ++start;
  }
  // A field needs a closing '#': an unclosed last one counts as absent, and the caller then uses
  // "board".
  const auto end = path.find('#', start);
  if (end == std::string::npos) return {};
  return path.substr(start, end - start);
}

std::string FileNamePart(std::string text) {
  for (char& c : text)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.') c = '_';
  return text;
}

}  // namespace

std::string TraceNames::Claim(const std::string& wanted) {
  std::lock_guard lock(m_mutex);
  std::string name = wanted;
  // insert reports whether the name was free: after "t" and "t.2" the third claim of "t" gets
  // "t.3".
  for (int n = 2; !m_given.insert(name).second; ++n) name = wanted + "." + std::to_string(n);
  return name;
}

std::string BoardTracePath(const std::string& base, const std::string& boardPath) {
  std::string ids = PathField(boardPath, 1);  // "vid_2f61&pid_2404"
  // 4 + 4 + 5 + 4 = 17 characters give "2f61_2404"; another shape is kept whole and only cleaned.
  if (ids.size() == 17 && ids.compare(0, 4, "vid_") == 0 && ids.compare(8, 5, "&pid_") == 0)
    ids = ids.substr(4, 4) + "_" + ids.substr(13, 4);
  const std::string instance = PathField(boardPath, 2);
  return base + "." + (ids.empty() ? "" : FileNamePart(ids) + ".") + (instance.empty() ? "board" : FileNamePart(instance));
}

bool CheckTraceFolder(const std::string& base, std::string& error) {
  const std::filesystem::path folder = NativePath(base).parent_path();
  if (folder.empty()) return true;  // the current folder
  std::error_code ec;
  if (std::filesystem::is_directory(folder, ec)) return true;
  const bool exists = std::filesystem::exists(folder, ec);
  error = "cannot write the trace files " + base + ".*: " + Utf8Path(folder) +
          (exists ? " is not a folder" : " does not exist");
  return false;
}

}  // namespace qx
