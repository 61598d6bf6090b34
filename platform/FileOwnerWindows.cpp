/*
 * Asks Windows for the owner of a file and returns the account as UTF-8 "DOMAIN\name", or the bare
 * name when the domain is empty. A failed query or lookup gives an empty string.
 */
#include <windows.h>
#include <aclapi.h>

#include "platform/FileOwner.h"
#include "platform/WideText.h"

namespace qx {

std::string OwnerOf(const std::string& path) {
  std::wstring wide = Widen(path);
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoW(wide.data(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                            nullptr, &descriptor) != ERROR_SUCCESS)
    return {};
  wchar_t name[256], domain[256];
  DWORD nameLength = 256, domainLength = 256;
  SID_NAME_USE use;
  std::string account;
  if (LookupAccountSidW(nullptr, owner, name, &nameLength, domain, &domainLength, &use))
    account = Narrow(domainLength > 0 ? std::wstring(domain) + L"\\" + name : std::wstring(name));
  // owner points into descriptor, so this waits until the lookup is done and frees both.
  LocalFree(descriptor);
  return account;
}

}  // namespace qx
