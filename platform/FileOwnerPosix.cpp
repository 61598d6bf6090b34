/*
 * Asks stat for the owner and group numbers of a path and turns each into a name through the
 * system's account databases. A path that stat cannot reach gives an empty string.
 */
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>

#include <vector>

#include "platform/FileOwner.h"

namespace qx {
namespace {

// The account's name, or its number where no name is known.
std::string UserName(uid_t uid) {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  // The call also returns 0 when no account matches, so `found` must be checked too. The name
  // points into `buffer` and is copied on return.
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found) return found->pw_name;
  return std::to_string(uid);
}

std::string GroupName(gid_t gid) {
  std::vector<char> buffer(16384);
  group entry{};
  group* found = nullptr;
  if (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found) return found->gr_name;
  return std::to_string(gid);
}

}  // namespace

std::string OwnerOf(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return {};
  return UserName(info.st_uid) + " (group " + GroupName(info.st_gid) + ")";
}

}  // namespace qx
