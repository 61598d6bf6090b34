#pragma once
// Replacing a file whole or not at all: the bytes go to a temporary file next
// to it, reach the disk, and only then take the file's name, so readers see
// the old file or the whole new one, never a part.
#include <cstdint>
#include <string>
#include <vector>

namespace qx {

// A symbolic link at `path` stands for its target (which may not exist yet);
// anything there but a regular file is refused, as the replacing would
// replace it. False with the reason in `error`; the old file is then untouched.
bool WriteFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string& error);

// The platform's part: replaces the regular file (or nothing) at `target`.
bool ReplaceFileWhole(const std::string& target, const std::vector<std::uint8_t>& bytes, std::string& error);

}  // namespace qx
