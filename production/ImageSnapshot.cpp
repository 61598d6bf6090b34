#include "production/ImageSnapshot.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "production/Sha256.h"

namespace qx {
namespace {

namespace fs = std::filesystem;

// Larger than any file the firmware loader accepts.
constexpr std::uintmax_t kLargestFile = 128u << 20;

bool ReadWhole(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) {
    error = "cannot read " + path + ": not a regular file";
    return false;
  }
  if (fs::file_size(path, ec) > kLargestFile) {
    error = "cannot read " + path + ": larger than any firmware file";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (!in.is_open() || in.bad()) {
    error = "cannot read " + path;
    return false;
  }
  return true;
}

// A new folder only this user can enter; never one that already existed.
bool MakePrivateFolder(std::string& folder, std::string& error) {
  std::random_device random;
  std::error_code ec;
  const fs::path base = fs::temp_directory_path(ec);
  for (int attempt = 0; attempt < 16 && !ec; ++attempt) {
    const fs::path candidate = base / ("qx-image-" + std::to_string(random()) + std::to_string(random()));
    if (fs::create_directory(candidate, ec)) {
      fs::permissions(candidate, fs::perms::owner_all, fs::perm_options::replace, ec);
      folder = candidate.string();
      return !ec;
    }
  }
  error = "cannot make a temporary folder" + (ec ? ": " + ec.message() : std::string());
  return false;
}

}  // namespace

std::shared_ptr<ImageSnapshot> ImageSnapshot::Take(const std::string& path, std::string& error) {
  std::vector<std::uint8_t> bytes;
  if (!ReadWhole(path, bytes, error)) return nullptr;
  std::shared_ptr<ImageSnapshot> snapshot(new ImageSnapshot);
  if (!MakePrivateFolder(snapshot->m_folder, error)) return nullptr;
  snapshot->m_source = path;
  snapshot->m_copy = (fs::path(snapshot->m_folder) / fs::path(path).filename()).string();
  snapshot->m_sha256 = Sha256Hex(bytes);
  snapshot->m_length = bytes.size();
  std::ofstream out(snapshot->m_copy, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    error = "cannot copy " + path + " to " + snapshot->m_copy;
    return nullptr;
  }
  return snapshot;
}

ImageSnapshot::~ImageSnapshot() {
  std::error_code ignored;
  if (!m_folder.empty()) fs::remove_all(m_folder, ignored);
}

}  // namespace qx
