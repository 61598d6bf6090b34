#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "cli/Command.h"
#include "cli/JobInstall.h"
#include "platform/FileAccess.h"
#include "production/JobFile.h"

namespace qx::cli {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kLongestStationName = 64;

int Refused(const std::string& message) {
  std::cerr << "qxprog: job install: " << message << "\n";
  return kExitFailed;
}

// A systemd instance name that is also a plain folder name.
bool IsStationName(const std::string& name) {
  if (name.empty() || name.size() > kLongestStationName || name[0] == '.' || name[0] == '-') return false;
  return std::all_of(name.begin(), name.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '_' || c == '-' || c == '.';
  });
}

// The job loaded and every file it names judged as a station would judge it.
std::optional<JobFile> CheckedJob(const std::string& path) {
  std::string error;
  auto job = LoadJobFile(path, error);
  if (!job) {
    std::cerr << "qxprog: " << error << "\n";
    return std::nullopt;
  }
  const auto problems = CheckJobFiles(*job);
  for (const auto& problem : problems) std::cerr << "qxprog: " << problem.problem << "\n";
  if (!problems.empty()) return std::nullopt;
  return job;
}

bool GiveToGroup(const fs::path& path, gid_t group, mode_t mode, std::string& error) {
  if (::chown(path.c_str(), 0, group) == 0 && ::chmod(path.c_str(), mode) == 0) return true;
  error = path.string() + ": " + std::strerror(errno);
  return false;
}

// The job file as job.qxjob and the files it names, each in its place below `target`.
bool CopyJob(const JobFile& job, const fs::path& target, gid_t group, std::string& error) {
  std::vector<std::pair<fs::path, std::string>> files = {{NativePath(job.path), kInstalledJobName},
                                                         {NativePath(JobFilePath(job, job.firmware.file)), job.firmware.file}};
  if (job.osd)
    for (const auto& osd : *job.osd) files.emplace_back(NativePath(JobFilePath(job, osd.ref.file)), osd.ref.file);
  for (const auto& [from, name] : files) {
    const fs::path to = target / NativePath(name);
    std::error_code ec;
    fs::create_directories(to.parent_path(), ec);
    if (!ec) fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    if (ec) {
      error = Utf8Path(from) + ": cannot be copied to " + Utf8Path(to) + ": " + ec.message();
      return false;
    }
  }
  std::error_code ec;
  for (const auto& entry : fs::recursive_directory_iterator(target, ec))
    if (!GiveToGroup(entry.path(), group, entry.is_directory() ? 0750 : 0640, error)) return false;
  return !ec && GiveToGroup(target, group, 0750, error);
}

// The new folder takes the station's name at once; the old one, if any, goes.
bool PutInPlace(const fs::path& fresh, const fs::path& target, std::string& error) {
  std::error_code ec;
  if (fs::exists(fs::symlink_status(target, ec))) {
    if (::renameat2(AT_FDCWD, fresh.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) != 0) {
      error = Utf8Path(target) + ": cannot be replaced: " + std::strerror(errno);
      return false;
    }
    fs::remove_all(fresh, ec);
    return true;
  }
  if (::rename(fresh.c_str(), target.c_str()) == 0) return true;
  error = Utf8Path(target) + ": cannot be written: " + std::strerror(errno);
  return false;
}

}  // namespace

int InstallJob(const JobInstallArgs& args) {
  if (!IsStationName(args.station))
    return UsageError("job install", "--station: expected a name of letters, digits, '_', '-' and '.' (a service "
                                     "instance and a folder), got \"" + args.station + "\"");
  const auto job = CheckedJob(args.job);
  if (!job) return Refused(args.job + ": refused, nothing installed");
  if (::geteuid() != 0) return Refused("needs root (sudo): the job's folder belongs to root and the group qxprog");
  const ::group* group = ::getgrnam(kStationGroup);
  if (!group) return Refused(std::string("no group ") + kStationGroup + ": install the package first (it makes the station's user)");

  const fs::path folder = NativePath(args.folder);
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return Refused(args.folder + ": " + ec.message());
  std::string fresh = Utf8Path(folder / ("." + args.station + ".XXXXXX"));
  if (!::mkdtemp(fresh.data())) return Refused(args.folder + ": " + std::strerror(errno));
  std::string error;
  const fs::path target = folder / args.station;
  const auto installed = [&] {
    if (!CopyJob(*job, fresh, group->gr_gid, error)) return false;
    // What was copied is what the station will check: checked again before it takes the name.
    if (!CheckedJob(Utf8Path(NativePath(fresh) / kInstalledJobName))) {
      error = args.job + ": its files changed while they were copied, nothing installed";
      return false;
    }
    return PutInPlace(fresh, target, error);
  }();
  if (!installed) {
    fs::remove_all(NativePath(fresh), ec);
    return Refused(error);
  }
  std::cout << "installed job \"" << job->name << "\" (SHA-256 " << job->sha256 << ") for station " << args.station
            << " in " << Utf8Path(target) << "\nstart it: systemctl enable --now qxprog-station@" << args.station
            << "\n";
  return kExitOk;
}

}  // namespace qx::cli
