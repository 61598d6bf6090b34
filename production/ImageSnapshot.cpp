/*
 * Copies a firmware file into a folder of its own and removes that folder when the snapshot is
 * destroyed. Take reads the whole file into memory once, and the hash, the length and the copy all
 * come from those bytes, so they agree even if the source changes meanwhile. Folder names carry
 * the process id, which lets a later run recognise and delete folders whose process is gone. A
 * locked set lists the folders of this process for RemoveAllCopies.
 */
#include "production/ImageSnapshot.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string_view>

#include "platform/FileAccess.h"
#include "production/ProcessAlive.h"
#include "common/Sha256.h"

namespace qx {
namespace {

namespace fs = std::filesystem;

// Larger than any file the firmware loader accepts.
constexpr std::uintmax_t kLargestFile = 128u << 20;

bool ReadWhole(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error) {
  std::error_code ec;
  const fs::path file = NativePath(path);
  if (!fs::is_regular_file(file, ec)) {
    error = "cannot read " + path + ": not a regular file";
    return false;
  }
  // When the size cannot be read, file_size gives the largest possible value, so that case is
  // refused here as well.
  if (fs::file_size(file, ec) > kLargestFile) {
    error = "cannot read " + path + ": larger than any firmware file";
    return false;
  }
  std::ifstream in(file, std::ios::binary);
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (!in.is_open() || in.bad()) {
    error = "cannot read " + path;
    return false;
  }
  return true;
}

constexpr std::string_view kFolderPrefix = "qx-image-";

// The folders of the snapshots alive in this process.
std::mutex g_foldersMutex;
// MakePrivateFolder adds to it and the destructor takes away, both under the mutex.
std::set<std::string> g_folders;

// "qx-image-<process>-<random>": the process that made it, when the name has that shape.
std::optional<std::uint64_t> FolderOwner(const std::string& name) {
  if (!name.starts_with(kFolderPrefix)) return std::nullopt;
  const std::string rest = name.substr(kFolderPrefix.size());
  const auto dash = rest.find('-');
  // At most 19 digits are taken, because any 19-digit number fits 64 bits and stoull then cannot
  // throw. "qx-image-4711-99" gives 4711; "qx-image--99" gives nothing.
  if (dash == 0 || dash == std::string::npos || dash > 19) return std::nullopt;
  if (!std::all_of(rest.begin(), rest.begin() + static_cast<long>(dash), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  return std::stoull(rest.substr(0, dash));
}

// What runs killed outright (SIGKILL, power loss) left behind.
void ReclaimStaleFolders(const fs::path& base) {
  std::error_code ec;
  for (fs::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
    const auto owner = FolderOwner(it->path().filename().string());
    std::error_code ignored;
    // Folders of this process may belong to living snapshots, and those of another running process
    // are still in use.
    if (owner && *owner != CurrentProcessId() && !ProcessRunning(*owner) && it->is_directory(ignored))
      fs::remove_all(it->path(), ignored);
  }
}

// A new folder only this user can enter; never one that already existed.
bool MakePrivateFolder(std::string& folder, std::string& error) {
  std::random_device random;
  std::error_code ec;
  const fs::path base = fs::temp_directory_path(ec);
  if (!ec) ReclaimStaleFolders(base);
  for (int attempt = 0; attempt < 16 && !ec; ++attempt) {
    const fs::path candidate = base / (std::string(kFolderPrefix) + std::to_string(CurrentProcessId()) + "-" +
                                       std::to_string(random()) + std::to_string(random()));
    // False without an error means the name already exists as a folder; the loop then tries
    // another random name, up to 16 times.
    if (fs::create_directory(candidate, ec)) {
      folder = Utf8Path(candidate);
      {
        std::lock_guard lock(g_foldersMutex);
        // Registered before the permissions are set, so RemoveAllCopies knows the folder from here
        // on. If setting them fails, the caller's snapshot already holds the folder name and its
        // destructor cleans up.
        g_folders.insert(folder);
      }
      fs::permissions(candidate, fs::perms::owner_all, fs::perm_options::replace, ec);
      if (ec) error = "cannot make a temporary folder: " + ec.message();
      return !ec;
    }
  }
  error = "cannot make a temporary folder" + (ec ? ": " + ec.message() : std::string());
  return false;
}

void RemoveFolder(const std::string& folder) {
  std::error_code ignored;
  fs::remove_all(NativePath(folder), ignored);
}

}  // namespace

std::shared_ptr<ImageSnapshot> ImageSnapshot::Take(const std::string& path, std::string& error) {
  std::vector<std::uint8_t> bytes;
  if (!ReadWhole(path, bytes, error)) return nullptr;
  std::shared_ptr<ImageSnapshot> snapshot(new ImageSnapshot);
  if (!MakePrivateFolder(snapshot->m_folder, error)) return nullptr;
  snapshot->m_source = path;
  snapshot->m_copy = Utf8Path(NativePath(snapshot->m_folder) / NativePath(path).filename());
  snapshot->m_sha256 = Sha256Hex(bytes);
  snapshot->m_length = bytes.size();
  std::ofstream out(NativePath(snapshot->m_copy), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing writes out what is still buffered, so a full disk may show only now; the check has to
  // come after it.
  out.close();
  if (!out) {
    error = "cannot copy " + path + " to " + snapshot->m_copy;
    return nullptr;
  }
  return snapshot;
}

ImageSnapshot::~ImageSnapshot() {
  // Empty when Take failed before a folder was made.
  if (m_folder.empty()) return;
  // Removed before it leaves the set, so a process ending in between still finds it listed.
  RemoveFolder(m_folder);
  std::lock_guard lock(g_foldersMutex);
  g_folders.erase(m_folder);
}

void ImageSnapshot::RemoveAllCopies() {
  std::lock_guard lock(g_foldersMutex);
  for (const auto& folder : g_folders) RemoveFolder(folder);
}

}  // namespace qx
