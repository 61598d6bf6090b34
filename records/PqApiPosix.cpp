#include <dlfcn.h>

#include "records/PqLibrary.h"

namespace qx {

// The soname: the ABI every libpq since 8.x keeps, found by the system's loader.
const char* const kPqLibraryName = "libpq.so.5";

void* OpenPqLibrary(std::string& error) {
  void* library = ::dlopen(kPqLibraryName, RTLD_NOW | RTLD_LOCAL);
  if (library) return library;
  const char* why = ::dlerror();
  error = std::string("cannot load the PostgreSQL client library ") + kPqLibraryName + " (on Debian, package libpq5)" +
          (why ? std::string(": ") + why : std::string());
  return nullptr;
}

void* PqLibrarySymbol(void* library, const char* name) { return ::dlsym(library, name); }

}  // namespace qx
