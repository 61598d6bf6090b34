#pragma once
// Who owns a file or folder, to tell an operator whom to ask when the system
// refuses access to it.
#include <string>

namespace qx {

// "qxprog (group qxprog)" on POSIX systems, "DOMAIN\user" on Windows; empty
// when the system does not say.
std::string OwnerOf(const std::string& path);

}  // namespace qx
