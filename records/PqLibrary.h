#pragma once
// Where the system keeps PostgreSQL's client library and how a loaded
// library's functions are found: what differs between the systems of the
// loader in PqApi.cpp, and nothing else.
#include <string>

namespace qx {

// The library's file name, for messages.
extern const char* const kPqLibraryName;
// Loads the library from where this system's build expects it; null with an
// operator's message otherwise. Never unloaded.
void* OpenPqLibrary(std::string& error);
// The function of that name in the library, or null.
void* PqLibrarySymbol(void* library, const char* name);

}  // namespace qx
