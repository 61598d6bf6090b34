// The client library and the TLS libraries it needs ship beside the program.
// They are looked for there and in the system's folder only: never in the
// current folder or along PATH, where anyone's DLL of that name could wait.
#include <windows.h>

#include "platform/WideText.h"
#include "records/PqLibrary.h"

namespace qx {
namespace {

std::string ProgramFolder() {
  std::wstring path(MAX_PATH, L'\0');
  while (true) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return "?";
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  return Narrow(path.substr(0, path.find_last_of(L"\\/")));
}

}  // namespace

const char* const kPqLibraryName = "libpq.dll";

void* OpenPqLibrary(std::string& error) {
  const HMODULE library =
      LoadLibraryExW(L"libpq.dll", nullptr, LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (library) return reinterpret_cast<void*>(library);
  const DWORD code = GetLastError();
  error = "cannot load the PostgreSQL client library libpq.dll from the program's folder " + ProgramFolder() +
          (code == ERROR_MOD_NOT_FOUND
               ? ": it is missing there, or so is libssl-3-x64.dll or libcrypto-3-x64.dll, which it needs"
               : ": Windows error " + std::to_string(code));
  return nullptr;
}

void* PqLibrarySymbol(void* library, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

}  // namespace qx
