#pragma once
// The security identifier of a Windows service's virtual account
// (NT SERVICE\<name>), computed as Windows computes it, so that a folder can
// be given to the account before the system would look the name up (and
// where it cannot: Wine). Windows only.
#include <string>

namespace qx {

// "S-1-5-80-" and the SHA-1 of the service's name in upper case (UTF-16LE),
// as five little-endian numbers; empty when the hash cannot be had.
std::string ServiceAccountSid(const std::string& serviceName);

}  // namespace qx
