#pragma once
// Advisory locks between the processes that append to one records journal and
// those that read it (a writer holds the file alone from its write to its
// sync or cut-back; a reader takes the size of what is synced under a shared
// lock), and a file's identity, which tells a file renamed away or replaced
// from the one still at its path.
#include <cstdint>
#include <string>

namespace qx {

// Waits for the lock on an open descriptor; false with errno set.
bool LockFileShared(int fd);
bool LockFileExclusive(int fd);
void UnlockFile(int fd);

struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t file = 0;  // the inode, or the file index on Windows
  bool operator==(const FileIdentity&) const = default;
};

bool IdentityOf(int fd, FileIdentity& identity);
// False when nothing is at the path or it cannot be asked.
bool IdentityOfPath(const std::string& path, FileIdentity& identity);

// Whether `path` still names the file open as `fd`, or the file was renamed
// away, deleted or replaced there since (a rotated journal). Unknown when the
// system cannot tell: the caller keeps the file it has.
enum class PathHolds { TheOpenFile, AnotherOrNone, Unknown };
PathHolds WhatPathHolds(const std::string& path, int fd);
// Up to `size` bytes at `offset`; the count read, -1 with errno set.
std::int64_t ReadFileAt(int fd, std::uint64_t offset, char* buffer, std::size_t size);
// True for a regular file (not a folder, pipe or device).
bool IsRegularFile(int fd);

}  // namespace qx
