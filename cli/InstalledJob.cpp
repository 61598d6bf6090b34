/*
 * Judges a station name and a job before installation and lists the files to copy. CheckedJob
 * comes first: InstalledFiles takes the loaded job and checks nothing itself.
 */
#include "cli/InstalledJob.h"

#include <algorithm>
#include <cctype>
#include <iostream>

namespace qx::cli {

constexpr std::size_t kLongestStationName = 64;

bool IsStationName(const std::string& name) {
  // "line-1.a" passes; "-line", ".line" and a name of 65 characters do not.
  if (name.empty() || name.size() > kLongestStationName || name[0] == '.' || name[0] == '-') return false;
  return std::all_of(name.begin(), name.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '_' || c == '-' || c == '.';
  });
}

std::optional<JobFile> CheckedJob(const std::string& path) {
  std::string error;
  auto job = LoadJobFile(path, error);
  if (!job) {
    std::cerr << "qxprog: " << error << "\n";
    return std::nullopt;
  }
  const auto problems = CheckJobFiles(*job);
  // Every problem is printed before the job is refused, so one run shows them all.
  for (const auto& problem : problems) std::cerr << "qxprog: " << problem.problem << "\n";
  if (!problems.empty()) return std::nullopt;
  return job;
}

std::vector<std::pair<std::string, std::string>> InstalledFiles(const JobFile& job, const std::string& installedName) {
  std::vector<std::pair<std::string, std::string>> files = {{job.path, installedName},
                                                            {JobFilePath(job, job.firmware.file), job.firmware.file}};
  // Without OSD files the list has two entries.
  if (job.osd)
    for (const auto& osd : *job.osd) files.emplace_back(JobFilePath(job, osd.ref.file), osd.ref.file);
  return files;
}

}  // namespace qx::cli
