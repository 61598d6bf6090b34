#include <io.h>
#include <windows.h>

#include <cerrno>

#include "platform/FileLock.h"
#include "platform/WideText.h"

namespace qx {
namespace {

HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

// Windows locks byte ranges and keeps others from reading a locked range: the
// lock is taken on one byte far past any journal's end, which nobody reads.
OVERLAPPED LockedByte() {
  OVERLAPPED at{};
  at.Offset = 0xFFFFFFFE;
  at.OffsetHigh = 0x7FFFFFFF;
  return at;
}

// A handle without the right to read or write cannot lock (EACCES).
bool Lock(int fd, DWORD flags) {
  OVERLAPPED at = LockedByte();
  if (LockFileEx(HandleOf(fd), flags, 0, 1, 0, &at)) return true;
  errno = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
  return false;
}

}  // namespace

bool LockFileShared(int fd) { return Lock(fd, 0); }
bool LockFileExclusive(int fd) { return Lock(fd, LOCKFILE_EXCLUSIVE_LOCK); }
void UnlockFile(int fd) {
  OVERLAPPED at = LockedByte();
  UnlockFileEx(HandleOf(fd), 0, 1, 0, &at);
}

namespace {

// The volume's serial number and the file's index on it.
bool IdentityOfHandle(HANDLE file, FileIdentity& identity) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file, &info)) return false;
  identity = {info.dwVolumeSerialNumber, (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
  return true;
}

// A file deleted while handles are open on it keeps its name until the last
// one closes, and the name cannot be opened meanwhile.
bool DeletePending(HANDLE file) {
  FILE_STANDARD_INFO info{};
  return GetFileInformationByHandleEx(file, FileStandardInfo, &info, sizeof info) && info.DeletePending;
}

}  // namespace

bool IdentityOf(int fd, FileIdentity& identity) { return IdentityOfHandle(HandleOf(fd), identity); }

bool IdentityOfPath(const std::string& path, FileIdentity& identity) {
  const HANDLE file = CreateFileW(Widen(path).c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool known = IdentityOfHandle(file, identity);
  const DWORD error = GetLastError();
  CloseHandle(file);
  SetLastError(error);
  return known;
}

PathHolds WhatPathHolds(const std::string& path, int fd) {
  const HANDLE open = HandleOf(fd);
  FileIdentity openIdentity, atPath;
  if (!IdentityOfHandle(open, openIdentity)) return PathHolds::Unknown;
  if (DeletePending(open)) return PathHolds::AnotherOrNone;
  if (IdentityOfPath(path, atPath)) return atPath == openIdentity ? PathHolds::TheOpenFile : PathHolds::AnotherOrNone;
  const DWORD error = GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? PathHolds::AnotherOrNone
                                                                         : PathHolds::Unknown;
}

std::int64_t ReadFileAt(int fd, std::uint64_t offset, char* buffer, std::size_t size) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD got = 0;
  if (ReadFile(HandleOf(fd), buffer, static_cast<DWORD>(size), &got, &at)) return got;
  if (GetLastError() == ERROR_HANDLE_EOF) return 0;
  errno = EIO;
  return -1;
}

bool IsRegularFile(int fd) { return GetFileType(HandleOf(fd)) == FILE_TYPE_DISK; }

}  // namespace qx
