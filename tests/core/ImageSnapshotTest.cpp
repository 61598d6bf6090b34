// The private copy of the firmware: gone when the run is, and what a killed
// run left behind is reclaimed by the next.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "production/ImageSnapshot.h"
#include "support/TestSupport.h"

namespace qx {
namespace {

namespace fs = std::filesystem;

#ifndef _WIN32
// Temporary files go to a folder of the test's own while this lives.
class TemporaryFolderIs {
 public:
  explicit TemporaryFolderIs(const fs::path& folder) {
    if (const char* old = std::getenv("TMPDIR")) m_old = old;
    ::setenv("TMPDIR", folder.c_str(), 1);
  }
  ~TemporaryFolderIs() {
    if (m_old)
      ::setenv("TMPDIR", m_old->c_str(), 1);
    else
      ::unsetenv("TMPDIR");
  }

 private:
  std::optional<std::string> m_old;
};

std::vector<std::string> Entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ImageSnapshotCopies, AreRemovedWithTheRunAndReclaimedAfterAKilledOne) {
  test::TempDir source, temporary;
  const std::string firmware = source.Write("fw.bin", "firmware");
  TemporaryFolderIs redirected(temporary.Path());
  // A run killed outright (no process can have this number) and one still running (process 1).
  fs::create_directories(temporary.Path() / "qx-image-4194305-77" / "fw.bin");
  fs::create_directory(temporary.Path() / "qx-image-1-42");
  fs::create_directory(temporary.Path() / "qx-image-unrelated");
  std::string error;
  auto snapshot = ImageSnapshot::Take(firmware, error);
  ASSERT_TRUE(snapshot) << error;
  EXPECT_TRUE(fs::exists(snapshot->CopyPath()));
  EXPECT_EQ(Entries(temporary.Path()).size(), 3u);
  EXPECT_FALSE(fs::exists(temporary.Path() / "qx-image-4194305-77"));
  auto second = ImageSnapshot::Take(firmware, error);
  ASSERT_TRUE(second) << error;
  EXPECT_TRUE(fs::exists(snapshot->CopyPath())) << "a live run's copy is not stale";
  snapshot.reset();
  EXPECT_EQ(Entries(temporary.Path()).size(), 3u);
  // Ending at once: the copies go although their snapshots are never destroyed.
  ImageSnapshot::RemoveAllCopies();
  EXPECT_EQ(Entries(temporary.Path()), (std::vector<std::string>{"qx-image-1-42", "qx-image-unrelated"}));
}
#endif

}  // namespace
}  // namespace qx
