/*
 * Keeps a small JSON file that says how far a journal has been forwarded, and tells whether that
 * place still holds in a given file. LoadCursor fills a ForwardCursor, CursorFitsFile and
 * CursorLineIn compare what it remembers with the bytes on disk, AdvanceCursor moves it past a
 * line, and SaveCursor writes it out. AdvanceCursor changes memory only, so a move is lost at exit
 * unless SaveCursor follows it.
 */
#include "records/ForwardCursor.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <type_traits>

#include "common/Sha256.h"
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

namespace {

std::string LineHash(const std::string& bytes) {
  return Sha256Hex({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

// A missing key or a value of another type gives false and leaves `value` as it was. Numbers must
// be unsigned, so -1 or 1.5 is refused rather than converted into an offset.
template <typename T>
bool Take(const nlohmann::json& kept, const char* key, T& value) {
  const auto it = kept.find(key);
  if (it == kept.end()) return false;
  if constexpr (std::is_same_v<T, std::string>) {
    if (!it->is_string()) return false;
  } else if (!it->is_number_unsigned()) {
    return false;
  }
  value = it->get<T>();
  return true;
}

}  // namespace

CursorLoad LoadCursor(const std::string& path, ForwardCursor& cursor, std::string& why) {
  cursor = {};
  std::ifstream in(NativePath(path), std::ios::in | std::ios::binary);
  if (!in) return CursorLoad::Missing;
  std::stringstream text;
  text << in.rdbuf();
  const auto kept = nlohmann::json::parse(text.str(), nullptr, false);
  // Set ahead of the checks, so that each Damaged return below carries it.
  why = "the forwarding cursor " + path + " is damaged";
  if (kept.is_discarded() || !kept.is_object() || !Take(kept, "database", cursor.database) ||
      !Take(kept, "offset", cursor.position.offset) || !Take(kept, "line", cursor.position.line))
    return CursorLoad::Damaged;
  // Only label, offset and line are loaded here, and `knowsFile` stays false, which sends
  // CursorFitsFile to its one-byte check.
  if (!kept.contains("database_id")) return CursorLoad::Loaded;  // an earlier program's cursor
  if (!Take(kept, "database_id", cursor.databaseId) || !Take(kept, "device", cursor.file.device) ||
      !Take(kept, "inode", cursor.file.file) || !Take(kept, "last_line_sha256", cursor.lastLineSha256) ||
      !Take(kept, "last_line_bytes", cursor.lastLineBytes))
    return CursorLoad::Damaged;
  // The key is optional because SaveCursor writes it only when the list has entries.
  if (const auto later = kept.find("later_files"); later != kept.end()) {
    if (!later->is_array()) return CursorLoad::Damaged;
    for (const auto& file : *later) {
      FileIdentity identity;
      if (!file.is_object() || !Take(file, "device", identity.device) || !Take(file, "inode", identity.file))
        return CursorLoad::Damaged;
      cursor.later.push_back(identity);
    }
  }
  cursor.knowsFile = true;
  why.clear();
  return CursorLoad::Loaded;
}

// With neither identity nor label kept, as in a fresh cursor, the answer is false, so any database
// may take the journal.
bool CursorIsForAnother(const ForwardCursor& cursor, const std::string& databaseId, const std::string& label) {
  // An earlier program's cursor knows the database only by its label.
  return cursor.databaseId.empty() ? !cursor.database.empty() && cursor.database != label
                                   : cursor.databaseId != databaseId;
}

bool CursorFitsFile(const ForwardCursor& cursor, const JournalReader& journal) {
  // Nothing lies before offset 0 that could be compared, so such a cursor fits any file.
  if (cursor.position.offset == 0) return true;
  std::string bytes;
  if (!cursor.knowsFile)
    return journal.BytesBefore(cursor.position.offset, 1, bytes) && bytes == "\n";
  return cursor.file == journal.Identity() && CursorLineIn(cursor, journal);
}

bool CursorLineIn(const ForwardCursor& cursor, const JournalReader& file) {
  std::string bytes;
  // The length is compared with the offset first, since the line cannot start before the file
  // does. With offset 500 and a length of 120, bytes 380 to 499 are read, must end in a line end
  // and must give the kept hash. The empty test has to stand before back(), which needs at least
  // one byte.
  return cursor.knowsFile && cursor.lastLineBytes <= cursor.position.offset &&
         file.BytesBefore(cursor.position.offset, static_cast<std::size_t>(cursor.lastLineBytes), bytes) &&
         !bytes.empty() && bytes.back() == '\n' && LineHash(bytes) == cursor.lastLineSha256;
}

void AdvanceCursor(ForwardCursor& cursor, const JournalReader& journal, std::uint64_t lineStart,
                   const JournalPosition& next) {
  std::string bytes;
  // `lineStart` must not lie past `next.offset`, as the difference is unsigned. The bytes are
  // taken raw from the file, so a '\r' that Read strips from the text still counts in the hash and
  // the length.
  journal.BytesBefore(next.offset, static_cast<std::size_t>(next.offset - lineStart), bytes);
  cursor.file = journal.Identity();
  cursor.knowsFile = true;
  cursor.position = next;
  cursor.lastLineSha256 = LineHash(bytes);
  cursor.lastLineBytes = bytes.size();
}

bool SaveCursor(const std::string& path, const ForwardCursor& cursor, std::string& error) {
  nlohmann::ordered_json kept{{"database_id", cursor.databaseId},
                              {"database", cursor.database},
                              {"device", cursor.file.device},
                              {"inode", cursor.file.file},
                              {"offset", cursor.position.offset},
                              {"line", cursor.position.line},
                              {"last_line_sha256", cursor.lastLineSha256},
                              {"last_line_bytes", cursor.lastLineBytes}};
  // The first push_back turns the absent key into an array; with no later files the key is not
  // written at all.
  for (const auto& file : cursor.later) kept["later_files"].push_back({{"device", file.device}, {"inode", file.file}});
  const std::string text = kept.dump() + "\n";
  const std::string temporary = path + ".new";
  std::FILE* file = std::fopen(NativePath(temporary).string().c_str(), "wb");
  // fflush has to come before the sync, which reaches only what the system already has, not what
  // stdio still buffers.
  bool ok = file && std::fwrite(text.data(), 1, text.size(), file) == text.size() && std::fflush(file) == 0 &&
            QX_FSYNC(fileno(file)) == 0;
  // Saved at once, because fclose may change errno before the message is made.
  const int failure = errno;
  if (file) std::fclose(file);
  std::error_code renamed;
  // Renamed only after the sync, so a failed write leaves the previous cursor in place.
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
  // A path without a folder has an empty parent, which stands for the current one.
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
#endif
  return true;
}

}  // namespace qx
