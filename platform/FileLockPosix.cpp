/*
 * Wraps flock, fstat, stat and pread for files that several processes share. Device and inode
 * together identify a file, and comparing those of an open descriptor with those at a path shows
 * whether the name still leads to the same file.
 */
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/FileLock.h"

namespace qx {
namespace {

// flock, not fcntl: its locks belong to the open file, so two descriptors of
// one process exclude each other as two processes do.
bool Flock(int fd, int operation) {
  int result;
  // A signal can interrupt the wait for a lock; it is then taken up again.
  do result = ::flock(fd, operation);
  while (result != 0 && errno == EINTR);
  return result == 0;
}

}  // namespace

bool LockFileShared(int fd) { return Flock(fd, LOCK_SH); }
bool LockFileExclusive(int fd) { return Flock(fd, LOCK_EX); }
void UnlockFile(int fd) { Flock(fd, LOCK_UN); }

bool IdentityOf(int fd, FileIdentity& identity) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return false;
  identity = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
  return true;
}

bool IdentityOfPath(const std::string& path, FileIdentity& identity) {
  struct stat info {};
  // stat follows symbolic links, so a link gives its target's identity.
  if (::stat(path.c_str(), &info) != 0) return false;
  identity = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
  return true;
}

PathHolds WhatPathHolds(const std::string& path, int fd) {
  FileIdentity open, atPath;
  if (!IdentityOf(fd, open)) return PathHolds::Unknown;
  if (IdentityOfPath(path, atPath)) return atPath == open ? PathHolds::TheOpenFile : PathHolds::AnotherOrNone;
  // errno still comes from the failed stat. Only ENOENT counts as the name being gone; a refused
  // folder, for example, proves nothing.
  return errno == ENOENT ? PathHolds::AnotherOrNone : PathHolds::Unknown;
}

std::int64_t ReadFileAt(int fd, std::uint64_t offset, char* buffer, std::size_t size) {
  ssize_t got;
  // pread leaves the descriptor's own position alone; at the end of the file it gives 0.
  do got = ::pread(fd, buffer, size, static_cast<off_t>(offset));
  while (got < 0 && errno == EINTR);
  return got;
}

bool IsRegularFile(int fd) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace qx
