#include "records/ForwardCursor.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/FileAccess.h"

#ifdef _WIN32
#include <io.h>
#define QX_FSYNC(fd) _commit(fd)
#else
#include <fcntl.h>
#include <unistd.h>
#define QX_FSYNC(fd) ::fsync(fd)
#endif

namespace qx {

std::string CursorPathFor(const std::string& journal) { return journal + ".cursor"; }

ForwardCursor LoadCursor(const std::string& path, const std::string& database) {
  ForwardCursor cursor{database, {}};
  std::ifstream in(NativePath(path), std::ios::in | std::ios::binary);
  if (!in) return cursor;
  std::stringstream text;
  text << in.rdbuf();
  const auto kept = nlohmann::json::parse(text.str(), nullptr, false);
  if (kept.is_discarded() || !kept.is_object() || kept.value("database", "") != database) return cursor;
  const auto offset = kept.find("offset");
  const auto line = kept.find("line");
  if (offset == kept.end() || line == kept.end() || !offset->is_number_unsigned() || !line->is_number_unsigned())
    return cursor;
  cursor.position = {offset->get<std::uint64_t>(), line->get<std::uint64_t>()};
  return cursor;
}

bool SaveCursor(const std::string& path, const ForwardCursor& cursor, std::string& error) {
  const std::string text =
      nlohmann::json{{"database", cursor.database}, {"offset", cursor.position.offset}, {"line", cursor.position.line}}
          .dump() +
      "\n";
  const std::string temporary = path + ".new";
  std::FILE* file = std::fopen(NativePath(temporary).string().c_str(), "wb");
  bool ok = file && std::fwrite(text.data(), 1, text.size(), file) == text.size() && std::fflush(file) == 0 &&
            QX_FSYNC(fileno(file)) == 0;
  const int failure = errno;
  if (file) std::fclose(file);
  std::error_code renamed;
  if (ok) std::filesystem::rename(NativePath(temporary), NativePath(path), renamed);
  if (!ok || renamed) {
    error = "cannot write the forwarding cursor " + path + ": " + (renamed ? renamed.message() : std::strerror(failure));
    std::error_code ignored;
    std::filesystem::remove(NativePath(temporary), ignored);
    return false;
  }
#ifndef _WIN32
  // The rename itself reaches the disk with its folder.
  const std::string folder = std::filesystem::path(path).parent_path().string();
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
#endif
  return true;
}

}  // namespace qx
