#pragma once
// Named pipes, where the platform has them: the loaders refuse one at once
// instead of waiting for a writer.
#include <string>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace qx::test {

#ifdef _WIN32
inline constexpr bool kHasNamedPipes = false;
inline bool MakeNamedPipe(const std::string&) { return false; }
#else
inline constexpr bool kHasNamedPipes = true;
inline bool MakeNamedPipe(const std::string& path) { return ::mkfifo(path.c_str(), 0600) == 0; }
#endif

}  // namespace qx::test
