#pragma once
// The OSD files of a production job as they were when it started: each file's
// text and the SHA-256 of its bytes, read once, so every board receives what
// its record names, whatever happens to the files meanwhile.
#include <array>
#include <memory>
#include <string>

namespace qx {

struct OsdFiles;

struct OsdSnapshot {
  // Colour, command, font, as OsdFiles orders them.
  std::array<std::string, 3> sources;  // the paths as given
  std::array<std::string, 3> texts;    // what the OSD loader makes of each file
  std::array<std::string, 3> sha256;   // of each file's bytes

  // Null with `error` set (the loader's message) when a file cannot be read
  // or holds no OSD data.
  static std::shared_ptr<const OsdSnapshot> Take(const OsdFiles& files, std::string& error);
};

}  // namespace qx
