#pragma once
// The files a rotation leaves beside a journal ("records.jsonl.1",
// "records.jsonl-20261217", "records.jsonl.2.gz"): where the forwarder looks
// for a file it was forwarding when the journal's path came to hold another,
// and what it names when it cannot tell which of them still hold records.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/FileLock.h"

namespace qx {

struct RotatedFile {
  std::string path;
  FileIdentity identity;
  std::int64_t modified = 0;  // nanoseconds since an epoch of the file system's
};

// The regular files of the journal's folder whose names begin with the
// journal's and go on (the journal itself and its cursor left out), oldest
// first by their last change.
std::vector<RotatedFile> FilesRotatedFrom(const std::string& journal);
// The one of `files` that is the file `identity` names.
std::optional<RotatedFile> FindRotated(const std::vector<RotatedFile>& files, const FileIdentity& identity);
// "a, b and c"
std::string NameList(const std::vector<std::string>& names);

}  // namespace qx
