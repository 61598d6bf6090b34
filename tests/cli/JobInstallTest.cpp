// qxprog job install with the job's files changed while it runs: the hook
// between reading the job and copying its files makes the swap land there
// every time. Installing takes root; the group is root's own here.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "cli/JobInstall.h"
#include "common/Sha256.h"
#include "production/JobFile.h"
#include "support/TestSupport.h"

namespace qx::cli {
namespace {

namespace fs = std::filesystem;

const std::string kSecret = "SECRET-OUTSIDE-THE-JOB-FOLDER";

std::string Contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A job of one firmware file named `firmware` in `folder`, saved as line.qxjob.
std::string MakeJob(const fs::path& folder, const std::string& firmware) {
  fs::create_directories(folder);
  std::string bytes;
  for (int i = 0; i < 64; ++i) bytes += "0123456789abcdef";
  std::ofstream(folder / firmware, std::ios::binary) << bytes;
  JobFile job;
  job.name = "Line";
  job.firmwareVersionMarker = false;
  job.options.crcIndex = 0;
  job.firmware = {firmware, Sha256Hex({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}),
                  bytes.size()};
  std::string error;
  const std::string path = (folder / "line.qxjob").string();
  EXPECT_TRUE(SaveJobFile(job, path, error)) << error;
  return path;
}

struct Installed {
  int status;
  std::string out, err;
};

Installed Install(JobInstallArgs args) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const int status = InstallJob(args);
  std::string out = testing::internal::GetCapturedStdout();
  return {status, out, testing::internal::GetCapturedStderr()};
}

// Every byte under the jobs folder, so that none of the outside file hides there.
std::string EverythingUnder(const fs::path& folder) {
  std::string all;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) all += Contents(entry.path());
  return all;
}

TEST(JobInstall, InstallsWhatItCheckedAndNothingElse) {
  if (::geteuid() != 0) GTEST_SKIP() << "installing a job takes root";
  test::TempDir dir;
  const std::string jobPath = MakeJob(dir.Path() / "line", "fw.bin");
  const fs::path firmware = dir.Path() / "line" / "fw.bin", saved = dir.Path() / "fw.saved";
  fs::copy_file(firmware, saved);
  std::ofstream(dir.Path() / "secret", std::ios::binary) << kSecret;
  JobInstallArgs args{jobPath, "line1", (dir.Path() / "jobs").string(), "root", {}};

  struct Swap {
    const char* name;
    std::function<void()> change;
    const char* problem;
  };
  const Swap swaps[] = {
      {"a link to a file outside", [&] { fs::remove(firmware); fs::create_symlink(dir.Path() / "secret", firmware); },
       "fw.bin: a symbolic link, refused"},
      {"another file", [&] { std::ofstream(firmware, std::ios::binary) << kSecret; }, "fw.bin: does not match the job"},
      {"a folder", [&] { fs::remove(firmware); fs::create_directory(firmware); }, "fw.bin: not a regular file"},
  };
  for (const auto& swap : swaps) {
    SCOPED_TRACE(swap.name);
    args.afterJobRead = swap.change;
    const Installed refused = Install(args);
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find(swap.problem), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("refused, nothing installed"), std::string::npos) << refused.err;
    EXPECT_TRUE(fs::is_empty(dir.Path() / "jobs")) << "a folder was left";
    fs::remove_all(firmware);
    fs::copy_file(saved, firmware);
  }

  // Installed, then installed again while the job file changes: the digest said is the installed job's.
  args.afterJobRead = {};
  const Installed first = Install(args);
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_NE(first.out.find("systemctl enable --now qxprog-station@line1"), std::string::npos) << first.out;
  args.afterJobRead = [&] { std::ofstream(jobPath, std::ios::app) << "\n"; };
  const Installed again = Install(args);
  ASSERT_EQ(again.status, 0) << again.err;
  const std::string installed = Contents(dir.Path() / "jobs" / "line1" / kInstalledJobName);
  const std::string digest = Sha256Hex({reinterpret_cast<const std::uint8_t*>(installed.data()), installed.size()});
  EXPECT_NE(again.out.find("(SHA-256 " + digest + ")"), std::string::npos) << again.out;
  EXPECT_NE(again.out.find("restart it: systemctl restart qxprog-station@line1"), std::string::npos) << again.out;
  EXPECT_EQ(EverythingUnder(dir.Path() / "jobs").find(kSecret), std::string::npos);
}

// A firmware named like the job file would take its place: refused, the job stays the job.
TEST(JobInstall, AFileNamedLikeTheInstalledJobIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "installing a job takes root";
  test::TempDir dir;
  const std::string jobPath = MakeJob(dir.Path() / "line", kInstalledJobName);
  const Installed refused = Install({jobPath, "line1", (dir.Path() / "jobs").string(), "root", {}});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("job.qxjob: cannot be copied: a file of that name is installed already"),
            std::string::npos)
      << refused.err;
  EXPECT_FALSE(fs::exists(dir.Path() / "jobs" / "line1"));
}

}  // namespace
}  // namespace qx::cli
