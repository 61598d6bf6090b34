#pragma once
// The firmware file as it was when production started: its bytes, their
// SHA-256, and a private copy every board loads from, so a file replaced on
// disk mid-run can never make a board receive something its record does not name.
// The copy is removed when the snapshot goes; copies of runs that were killed
// outright are reclaimed by the next snapshot taken.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qx {

class ImageSnapshot {
 public:
  // Null with `error` set when the file cannot be read or copied.
  static std::shared_ptr<ImageSnapshot> Take(const std::string& path, std::string& error);
  ~ImageSnapshot();
  ImageSnapshot(const ImageSnapshot&) = delete;
  ImageSnapshot& operator=(const ImageSnapshot&) = delete;

  const std::string& SourcePath() const { return m_source; }
  // The private copy, with the source's file name (the loader goes by its extension).
  const std::string& CopyPath() const { return m_copy; }
  const std::string& Sha256() const { return m_sha256; }
  std::size_t Length() const { return m_length; }

  // Removes the copies of every snapshot alive, for a process that ends at
  // once without running destructors. Boards still loading one then fail.
  static void RemoveAllCopies();

 private:
  ImageSnapshot() = default;

  std::string m_source, m_copy, m_folder, m_sha256;
  std::size_t m_length = 0;
};

}  // namespace qx
