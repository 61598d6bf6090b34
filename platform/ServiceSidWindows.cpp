/*
 * Derives a service account's SID text from the name alone, without asking the system for the
 * account. The name is widened, upper-cased, hashed as UTF-16 bytes through CryptoAPI, and the
 * 20-byte digest is written as five decimal numbers after a fixed prefix.
 */
#include <windows.h>
// After windows.h, which it builds on.
#include <wincrypt.h>

#include <array>
#include <cstdint>

#include "platform/ServiceSid.h"
#include "platform/WideText.h"

namespace qx {
namespace {

using Sha1 = std::array<std::uint8_t, 20>;

bool HashSha1(const void* data, DWORD length, Sha1& digest) {
  HCRYPTPROV provider = 0;
  if (!CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT)) return false;
  HCRYPTHASH hash = 0;
  DWORD size = static_cast<DWORD>(digest.size());
  // The chain stops at the first call that fails, so hash can still be 0 at the cleanup below,
  // while the provider is always held there.
  const bool ok = CryptCreateHash(provider, CALG_SHA1, 0, 0, &hash) &&
                  CryptHashData(hash, static_cast<const BYTE*>(data), length, 0) &&
                  CryptGetHashParam(hash, HP_HASHVAL, digest.data(), &size, 0) && size == digest.size();
  if (hash) CryptDestroyHash(hash);
  CryptReleaseContext(provider, 0);
  return ok;
}

}  // namespace

std::string ServiceAccountSid(const std::string& serviceName) {
  const std::wstring name = Widen(serviceName);
  std::wstring upper(name.size(), L'\0');
  // The system's own upper case, as it compares service names.
  if (!name.empty() && LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, name.data(), static_cast<int>(name.size()),
                                     upper.data(), static_cast<int>(upper.size()), nullptr, nullptr, 0) == 0)
    return {};
  Sha1 digest{};
  if (!HashSha1(upper.data(), static_cast<DWORD>(upper.size() * sizeof(wchar_t)), digest)) return {};
  std::string sid = "S-1-5-80";
  for (std::size_t i = 0; i < digest.size(); i += 4) {
    sid += '-';
    // Least significant byte first: digest bytes 01 02 00 00 make 0x0201, written as 513. Widening
    // before the shift keeps a high byte out of the sign bit of an int.
    sid += std::to_string(std::uint32_t{digest[i]} | std::uint32_t{digest[i + 1]} << 8 |
                          std::uint32_t{digest[i + 2]} << 16 | std::uint32_t{digest[i + 3]} << 24);
  }
  return sid;
}

}  // namespace qx
