#pragma once
// Opening the files the operator names. Paths are UTF-8 throughout the
// program; each platform turns them into what its file interface takes, so
// drive letters, backslashes and non-ASCII names work where the platform has them.
#include <cstdint>
#include <filesystem>
#include <string>

namespace qx {

// A descriptor open for reading in binary mode, not inherited by child
// processes and never blocking on a pipe without a writer; -1 with errno set
// on failure (EISDIR for a folder on every platform).
int OpenForReading(const std::string& path);

// A descriptor open for appending in binary mode, the file made when missing
// (readable by all, writable by its owner), not inherited; -1 with errno set.
int OpenForAppending(const std::string& path);

// Size of an open file; -1 with errno set.
std::int64_t FileSizeOf(int fd);
// Cuts an open file back to its first `size` bytes.
bool TruncateFile(int fd, std::int64_t size);
// Waits until an open file's data is on its disk.
bool SyncFile(int fd);
// The byte at `offset` of the file at `path`, read through a descriptor of its own.
bool ReadByteAt(const std::string& path, std::int64_t offset, char& byte);

// The path as the standard library's file streams and std::filesystem take it, and back.
std::filesystem::path NativePath(const std::string& path);
std::string Utf8Path(const std::filesystem::path& path);

}  // namespace qx
