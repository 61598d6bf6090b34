/*
 * Lists what lies beside a journal under a longer form of its name, and picks a file from that
 * list by identity. FilesRotatedFrom scans the folder afresh on each call and records path,
 * identity and change time; FindRotated then searches that list without touching the disk, so its
 * answer is as old as the scan.
 */
#include "records/RotatedJournals.h"

#include <algorithm>
#include <filesystem>

#include "platform/FileAccess.h"
#include "records/ForwardCursor.h"

namespace qx {

namespace fs = std::filesystem;

namespace {

// A forwarding cursor (its own or a rotated file's), or one being replaced.
bool IsCursorName(const std::string& name) {
  const std::string suffix = CursorPathFor("");  // ".cursor"
  // The longer suffix needs its own test, since a name ending in ".cursor.new" does not end in
  // ".cursor".
  for (const std::string& end : {suffix, suffix + ".new"})
    if (name.size() >= end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0) return true;
  return false;
}

}  // namespace

std::vector<RotatedFile> FilesRotatedFrom(const std::string& journal) {
  const fs::path path = NativePath(journal);
  const std::string name = Utf8Path(path.filename());
  std::vector<RotatedFile> files;
  std::error_code ec;
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  // A folder that cannot be opened yields no entries, so the list comes back empty.
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    const std::string entryName = Utf8Path(entry.path().filename());
    std::error_code statFailed;
    if (entryName.size() <= name.size() || entryName.compare(0, name.size(), name) != 0 ||
        IsCursorName(entryName) || !entry.is_regular_file(statFailed))
      continue;
    RotatedFile file{Utf8Path(entry.path()), {}, 0};
    // Without an identity a file could not be matched later, so it is left out.
    if (!IdentityOfPath(file.path, file.identity)) continue;
    file.modified = static_cast<std::int64_t>(entry.last_write_time(statFailed).time_since_epoch().count());
    files.push_back(std::move(file));
  }
  // Equal change times fall back to the path, which keeps the order the same from scan to scan.
  std::sort(files.begin(), files.end(), [](const RotatedFile& a, const RotatedFile& b) {
    return a.modified != b.modified ? a.modified < b.modified : a.path < b.path;
  });
  return files;
}

std::optional<RotatedFile> FindRotated(const std::vector<RotatedFile>& files, const FileIdentity& identity) {
  const auto it =
      std::find_if(files.begin(), files.end(), [&](const RotatedFile& file) { return file.identity == identity; });
  return it == files.end() ? std::nullopt : std::optional(*it);
}

std::string NameList(const std::vector<std::string>& names) {
  std::string list;
  for (std::size_t i = 0; i < names.size(); ++i)
    list += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
  return list;
}

}  // namespace qx
