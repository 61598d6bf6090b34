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
#include <utility>

#include "cli/Command.h"
#include "cli/InstalledJob.h"
#include "cli/JobInstall.h"
#include "common/Sha256.h"
#include "common/TerminalText.h"
#include "platform/FileAccess.h"
#include "production/JobFile.h"

namespace qx::cli {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kLargestJobText = 1u << 20;

int Refused(const std::string& message) {
  std::cerr << "qxprog: job install: " << TerminalText(message) << "\n";
  return kExitFailed;
}

// A descriptor closed when it goes.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : m_fd(fd) {}
  ~Descriptor() {
    if (m_fd >= 0) ::close(m_fd);
  }
  Descriptor(Descriptor&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    std::swap(m_fd, other.m_fd);
    return *this;
  }
  int Get() const { return m_fd; }
  bool Valid() const { return m_fd >= 0; }

 private:
  int m_fd;
};

// A file as it was copied: its length and SHA-256.
struct Copied {
  std::uint64_t length = 0;
  std::string sha256;
};

// The parts of a name the job gives, '/' separated; empty when a part is
// empty, "." or "..": a name never leads out of the job's folder.
std::vector<std::string> NameParts(const std::string& name) {
  std::vector<std::string> parts;
  for (std::size_t start = 0;;) {
    const std::size_t end = name.find('/', start);
    const std::string part = name.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (part.empty() || part == "." || part == "..") return {};
    parts.push_back(part);
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

std::string OpenProblem(int error) {
  return error == ELOOP ? "a symbolic link, refused (the job's files are installed as they are, not where a link "
                          "points)"
                        : std::strerror(error);
}

// Copies `name`, below the folder `from`, to the same name below `to`, each
// part opened once without following a link: a link or anything but a
// regular file is refused, whatever was there when the job was checked. The
// copy and its folders are root's alone; at most `longest` bytes are taken.
bool CopyBeneath(int from, int to, const std::string& name, std::uint64_t longest, Copied& copied,
                 std::string& error) {
  const auto parts = NameParts(name);
  if (parts.empty()) {
    error = name + ": not a name inside the job's folder";
    return false;
  }
  Descriptor source(::dup(from)), target(::dup(to));
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    Descriptor folder(::openat(source.Get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.Valid()) {
      error = name + ": " + OpenProblem(errno);
      return false;
    }
    if (::mkdirat(target.Get(), parts[i].c_str(), 0700) != 0 && errno != EEXIST) {
      error = name + ": cannot be copied: " + std::strerror(errno);
      return false;
    }
    target = Descriptor(::openat(target.Get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    source = std::move(folder);
    if (!target.Valid()) {
      error = name + ": cannot be copied: " + std::strerror(errno);
      return false;
    }
  }
  // Non-blocking: a FIFO put in the file's place is refused, not waited on.
  Descriptor in(::openat(source.Get(), parts.back().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat info {};
  if (!in.Valid() || ::fstat(in.Get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    error = name + ": " + (in.Valid() ? std::string("not a regular file") : OpenProblem(errno));
    return false;
  }
  // A name the job gives twice, or the job file's own, is never overwritten.
  Descriptor out(::openat(target.Get(), parts.back().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          0600));
  if (!out.Valid()) {
    error = name + ": cannot be copied: " +
            (errno == EEXIST ? std::string("a file of that name is installed already (the job file is ") +
                                   kInstalledJobName + ")"
                             : std::strerror(errno));
    return false;
  }
  std::vector<std::uint8_t> bytes;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(in.Get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = name + ": " + std::strerror(errno);
      return false;
    }
    if (got == 0) break;
    if (bytes.size() + static_cast<std::size_t>(got) > longest) {
      error = name + ": longer than the job says (" + std::to_string(longest) + " bytes)";
      return false;
    }
    bytes.insert(bytes.end(), buffer, buffer + got);
  }
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t wrote = ::write(out.Get(), bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      error = name + ": cannot be copied: " + std::strerror(wrote < 0 ? errno : ENOSPC);
      return false;
    }
    done += static_cast<std::size_t>(wrote);
  }
  if (::fsync(out.Get()) != 0) {
    error = name + ": cannot be copied: " + std::strerror(errno);
    return false;
  }
  copied = {bytes.size(), Sha256Hex(bytes)};
  return true;
}

// Messages about the private copy name the job the engineer gave.
std::string AsGiven(std::string message, const std::string& copyFolder, const std::string& jobFolder,
                    const std::string& job) {
  const std::string copiedJob = copyFolder + "/" + kInstalledJobName;
  for (std::size_t at; (at = message.find(copiedJob)) != std::string::npos;) message.replace(at, copiedJob.size(), job);
  for (std::size_t at; (at = message.find(copyFolder)) != std::string::npos;)
    message.replace(at, copyFolder.size(), jobFolder);
  return message;
}

// The job and the files it names, copied into `copy` (root's alone) and
// judged there as a station would judge them: what is judged is what is
// installed. Every file is compared with the job while it is copied.
std::optional<JobFile> CopyAndCheck(const JobInstallArgs& args, const std::string& copy, std::string& error) {
  const fs::path given = fs::absolute(NativePath(args.job));
  const std::string jobFolder = Utf8Path(given.parent_path());
  Descriptor from(::open(given.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  Descriptor to(::open(copy.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!from.Valid() || !to.Valid()) {
    error = (from.Valid() ? copy : jobFolder) + ": " + std::strerror(errno);
    return std::nullopt;
  }
  Copied copied;
  // The job file takes the name a station's unit reads.
  const std::string jobName = Utf8Path(given.filename());
  if (!CopyBeneath(from.Get(), to.Get(), jobName, kLargestJobText, copied, error)) return std::nullopt;
  if (::renameat(to.Get(), jobName.c_str(), to.Get(), kInstalledJobName) != 0) {
    error = copy + ": " + std::strerror(errno);
    return std::nullopt;
  }
  const std::string copiedJob = copy + "/" + kInstalledJobName;
  auto job = LoadJobFile(copiedJob, error);
  if (!job) {
    error = AsGiven(error, copy, jobFolder, args.job);
    return std::nullopt;
  }
  if (args.afterJobRead) args.afterJobRead();
  std::vector<JobFileRef> refs{job->firmware};
  if (job->osd)
    for (const auto& osd : *job->osd) refs.push_back(osd.ref);
  for (const auto& ref : refs) {
    if (!CopyBeneath(from.Get(), to.Get(), ref.file, ref.length, copied, error)) return std::nullopt;
    if (copied.length != ref.length || copied.sha256 != ref.sha256) {
      error = ref.file + ": does not match the job (SHA-256 " + copied.sha256 + ", the job says " + ref.sha256 + ")";
      return std::nullopt;
    }
  }
  const auto problems = CheckJobFiles(*job);
  if (!problems.empty()) {
    for (const auto& problem : problems) error += (error.empty() ? "" : "\n") + problem.problem;
    error = AsGiven(error, copy, jobFolder, args.job);
    return std::nullopt;
  }
  return job;
}

bool GiveToGroup(const fs::path& path, gid_t group, mode_t mode, std::string& error) {
  if (::lchown(path.c_str(), 0, group) == 0 && ::chmod(path.c_str(), mode) == 0) return true;
  error = path.string() + ": " + std::strerror(errno);
  return false;
}

// The group may read the job once it is whole and checked, not before.
bool GiveCopyToGroup(const fs::path& copy, gid_t group, std::string& error) {
  std::error_code ec;
  for (const auto& entry : fs::recursive_directory_iterator(copy, ec))
    if (!GiveToGroup(entry.path(), group, entry.is_directory() ? 0750 : 0640, error)) return false;
  if (ec) {
    error = copy.string() + ": " + ec.message();
    return false;
  }
  return GiveToGroup(copy, group, 0750, error);
}

// The new folder takes the station's name at once; the old one, if any, goes.
bool PutInPlace(const fs::path& fresh, const fs::path& target, bool& replaced, std::string& error) {
  std::error_code ec;
  replaced = fs::exists(fs::symlink_status(target, ec));
  if (replaced) {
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
                                     "instance and a folder), got \"" + TerminalText(args.station) + "\"");
  if (::geteuid() != 0)
    return Refused("needs root (sudo): the job's folder belongs to root and the group " + args.group);
  const ::group* group = ::getgrnam(args.group.c_str());
  if (!group) return Refused("no group " + args.group + ": install the package first (it makes the station's user)");
  const gid_t gid = group->gr_gid;

  const fs::path folder = NativePath(args.folder);
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return Refused(args.folder + ": " + ec.message());
  std::string fresh = Utf8Path(folder / ("." + args.station + ".XXXXXX"));
  if (!::mkdtemp(fresh.data())) return Refused(args.folder + ": " + std::strerror(errno));  // 0700: root's alone
  std::string error;
  const fs::path target = folder / args.station;
  bool replaced = false;
  const std::optional<JobFile> job = CopyAndCheck(args, fresh, error);
  const bool installed = job && GiveCopyToGroup(NativePath(fresh), gid, error) &&
                         PutInPlace(NativePath(fresh), target, replaced, error);
  if (!installed) {
    fs::remove_all(NativePath(fresh), ec);
    if (job) return Refused(error);
    for (std::size_t start = 0; start < error.size();) {
      const std::size_t end = std::min(error.find('\n', start), error.size());
      std::cerr << "qxprog: " << TerminalText(error.substr(start, end - start)) << "\n";
      start = end + 1;
    }
    return Refused(args.job + ": refused, nothing installed");
  }
  const std::string unit = "qxprog-station@" + args.station;
  std::cout << "installed job \"" << TerminalText(job->name) << "\" (SHA-256 " << job->sha256 << ") for station "
            << args.station << " in " << TerminalText(Utf8Path(target)) << "\n";
  if (replaced)
    std::cout << "a running station keeps the job it started with: restart it: systemctl restart " << unit << "\n";
  else
    std::cout << "start it: systemctl enable --now " << unit << "\n";
  return kExitOk;
}

}  // namespace qx::cli
