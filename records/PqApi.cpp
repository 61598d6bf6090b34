#define QX_PQ_TABLE_ONLY
#include "records/PqApi.h"
#include "records/PqLibrary.h"

#include <cstdio>
#include <cstdlib>

namespace qx {
namespace {

struct LoadedPq {
  PqFunctions functions;
  bool loaded = false;
  std::string error;
};

LoadedPq Load() {
  LoadedPq pq;
  void* library = OpenPqLibrary(pq.error);
  if (!library) return pq;
#define QX_PQ_RESOLVE(name)                                                                                   \
  pq.functions.name = reinterpret_cast<decltype(pq.functions.name)>(PqLibrarySymbol(library, #name));     \
  if (!pq.functions.name && pq.error.empty())                                                                 \
    pq.error = std::string("the PostgreSQL client library ") + kPqLibraryName + " is too old: it lacks " #name;
  QX_PQ_FUNCTIONS(QX_PQ_RESOLVE)
#undef QX_PQ_RESOLVE
  // Kept loaded for the rest of the process even when incomplete: the library's
  // own initialisers ran, and unloading it is never worth the risk.
  pq.loaded = pq.error.empty();
  return pq;
}

const LoadedPq& Loaded() {
  static const LoadedPq pq = Load();
  return pq;
}

}  // namespace

bool LoadPq(std::string& error) {
  const LoadedPq& pq = Loaded();
  if (!pq.loaded) error = pq.error;
  return pq.loaded;
}

const PqFunctions& Pq() {
  const LoadedPq& pq = Loaded();
  if (!pq.loaded) {
    std::fprintf(stderr, "%s\n", pq.error.c_str());
    std::abort();
  }
  return pq.functions;
}

}  // namespace qx
