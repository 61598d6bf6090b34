#pragma once
// The files a production job burns, checked before any board is touched, and
// how messages name them.
#include <string>

namespace qx {

class ImageSnapshot;

// The path as messages show it: a name too long to read at a glance keeps its
// beginning and its end, never cutting a UTF-8 character.
std::string ShownName(const std::string& path);
// `text` with its first mention of `path` shown as ShownName(path).
std::string WithShownName(const std::string& text, const std::string& path);

// False with `error` saying why ("no such file", "a folder", "not a regular
// file", the system's reason) when `path` is no readable regular file.
bool CheckReadable(const std::string& path, std::string& error);

// False with `error` holding the firmware loader's message (and the line where
// the file is damaged) when the job's private copy does not load as firmware.
bool CheckFirmwareLoads(const ImageSnapshot& image, std::string& error);

}  // namespace qx
