#include <windows.h>

#include "platform/WideText.h"
#include "production/BoardRecord.h"

namespace qx {

// The DNS host name, as gethostname gives it elsewhere; no socket library needed.
std::string HostName() {
  wchar_t name[256] = {};
  DWORD size = 255;
  if (!GetComputerNameExW(ComputerNameDnsHostname, name, &size)) return {};
  return Narrow(name);
}

}  // namespace qx
