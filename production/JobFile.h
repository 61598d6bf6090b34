#pragma once
// A job file (.qxjob, JSON): what a station burns, fixed by an engineer. It
// names the firmware and the OSD files relative to its own folder, each with
// its SHA-256 and length, so the folder can be copied to another PC and a
// changed or missing file is refused before any board is touched.
//
// Loading reads and checks the job's own text only; CheckJobFiles reads every
// file it names; MakeBurnJob takes private copies of them, checks the copies
// (what the boards receive is what was checked) and gives the BurnJob.
// Every failure is a text naming the file and the problem; nothing throws.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "production/BurnJob.h"

namespace qx {

inline constexpr int kJobFormatVersion = 1;
inline constexpr const char* kJobExtension = ".qxjob";

// One file the job names.
struct JobFileRef {
  std::string file;    // as the job names it: relative to the job's folder, '/' separated
  std::string sha256;  // lower-case hexadecimal (upper-case is read as lower-case)
  std::uint64_t length = 0;
};

struct JobOsdFile {
  JobFileRef ref;
  std::string address;  // 5 or 6 hexadecimal digits, as the OSD page takes them
};

// A job's name goes into every record and the database's keys (whose index
// rows have a limit of their own): a longer one is refused at the check.
inline constexpr std::size_t kLongestJobName = 200;  // bytes

struct JobFile {
  std::string name;
  std::string version;  // the job's own version, carried by its records; empty: none
  JobFileRef firmware;
  // False only when the job states that its image has no version marker:
  // otherwise a firmware without one is taken for the wrong file and refused.
  bool firmwareVersionMarker = true;
  FirmwareOptions options;
  std::optional<std::array<JobOsdFile, 3>> osd;  // colour, command, font
  std::vector<std::string> ports;  // locations or slots, as --port takes them; empty: any port
  // The records journal: a file name in the job's folder, used when the
  // station is given no --records of its own; empty: none.
  std::string records;
  std::string database;  // the records database, as the station's option takes it, never with a password; empty: none
  bool reburn = false;   // a serial that already passed the job may be burnt again

  // Set by loading or saving, not part of the text.
  std::string path;    // the job file; empty for a job not saved
  std::string folder;  // the folder its files are named from
  std::string sha256;  // of the job file's bytes
};

// A file of the job that does not match what the job says of it.
struct JobMismatch {
  std::string path;      // the file as found on disk
  std::string expected;  // the job's SHA-256
  std::string actual;    // the file's, empty when it cannot be read
  std::string problem;   // the whole message
};

// The job at `path`, or none with `error` naming the file and what is wrong:
// malformed JSON (with its line and column), a key unknown (with the nearest
// known one), repeated, missing or of the wrong kind, or a value JobProblem refuses.
std::optional<JobFile> LoadJobFile(const std::string& path, std::string& error);
// What is wrong with the job's own values (ports, records, database, digests
// and addresses); empty when nothing is.
std::string JobProblem(const JobFile& job);
// The job's text (format version first, then the keys in a fixed order).
std::string JobText(const JobFile& job);
// Writes the job to `path` whole or not at all (a job JobProblem refuses is
// not written) and sets its path, folder and SHA-256.
bool SaveJobFile(JobFile& job, const std::string& path, std::string& error);

// A file's name as the job keeps it, relative to `folder`; empty with `error`
// when the file is not inside that folder.
std::string JobRelativeName(const std::string& file, const std::string& folder, std::string& error);
// Where a name of the job is on disk.
std::string JobFilePath(const JobFile& job, const std::string& name);
// `file` read and described as the job would name it (relative to `folder`);
// none when its real place (symbolic links followed) is outside the folder.
std::optional<JobFileRef> DescribeJobFile(const std::string& file, const std::string& folder, std::string& error);

// Every file the job names, read and compared with what the job says, then
// judged as the burn would: a firmware the loader refuses or (unless the job
// says so) without a version marker, OSD files that are not OSD data, a file
// whose real place is outside the job's folder. Empty when all is well.
std::vector<JobMismatch> CheckJobFiles(const JobFile& job);
// The records journal's path (in the job's folder), or empty.
std::string JobRecordsPath(const JobFile& job);

// The job as a station burns it: private copies of its files, each checked
// against the job, the options, the OSD regions and the job's name and hash.
bool MakeBurnJob(const JobFile& job, BurnJob& burn, std::string& error);

// "each board" or the memory size's label.
std::string JobMemoryText(const FirmwareOptions& options);

}  // namespace qx
