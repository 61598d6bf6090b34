/*
 * Reads, checks, writes and runs job files: JSON that names a firmware file, optional OSD files
 * and the burn options. Loading goes from bytes through ParseJobText and ReadJob to JobProblem,
 * which saving applies too, so both keep the same rules. Each named file is pinned by SHA-256 and
 * length and must lie inside the job's folder, by its name and by its real place. CheckJobFiles
 * reports mismatches without burning, while MakeBurnJob takes private copies and judges those.
 * Functions signal failure by an empty result or false, with the reason in an error text.
 */
#include "production/JobFile.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <nlohmann/json.hpp>
#include <set>

#include "common/NearestName.h"
#include "common/Sha256.h"
#include "image/FirmwareLoad.h"
#include "image/MemorySizes.h"
#include "osd/OsdFileLoader.h"
#include "platform/AtomicWrite.h"
#include "platform/FileAccess.h"
#include "platform/FileOwner.h"
#include "production/ImageFacts.h"
#include "production/InputFiles.h"
#include "production/OsdSnapshot.h"
#include "records/RecordsDb.h"
#include "usb/BoardLocation.h"

namespace qx {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// Far larger than any firmware or OSD file; a job file is a few hundred bytes.
constexpr std::uintmax_t kLargestJobFile = 1u << 20;
// 128 MiB, the same limit ImageSnapshot sets, so a file that passes here is not refused there for
// its size.
constexpr std::uintmax_t kLargestNamedFile = 128u << 20;
// The order is shared: position i here is position i in the job's OSD array, both when reading and
// when writing.
constexpr std::array<const char*, 3> kOsdKeys = {"color", "cmd", "font"};
// A key that ReadJob learns to read must be listed here too, or RefuseUnknownKeys turns the job
// away.
const std::vector<std::string> kJobKeys = {"format_version", "name", "version", "firmware", "memory", "crc",
                                           "area", "osd", "ports", "records", "database", "reburn"};
const std::vector<std::string> kFirmwareKeys = {"file", "sha256", "length", "version_marker"};
const std::vector<std::string> kOsdRegionKeys = {"file", "sha256", "length", "address"};

// The file, or the nearest folder above it that the system still shows, is
// the one this account may not enter or read: named with whoever owns it.
std::string AccessRefused(const fs::path& file) {
  const auto hidden = [](const fs::path& path) {
    std::error_code ec;
    static_cast<void>(fs::status(path, ec));
    return ec == std::errc::permission_denied;
  };
  fs::path refusing = file;
  // Climbs while the system refuses even to look at the path. If /a/b may not be entered, /a/b/c
  // is hidden but /a/b itself is visible, so /a/b is named. A file that can be looked at but not
  // read is named itself, and the comparison with the parent ends the climb at the root.
  while (hidden(refusing) && refusing.has_parent_path() && refusing.parent_path() != refusing)
    refusing = refusing.parent_path();
  std::string text = "access is refused: ";
  text += refusing == file ? std::string("the file") : "the folder " + Utf8Path(refusing);
  const std::string owner = OwnerOf(Utf8Path(refusing));
  text += owner.empty() ? std::string(" does not let this account read it") : " belongs to " + owner;
  return text;
}

// The error text leaves out the path; callers put it in front.
bool ReadBytes(const std::string& path, std::uintmax_t limit, std::vector<std::uint8_t>& bytes, std::string& error) {
  std::error_code ec;
  const fs::path file = NativePath(path);
  if (!fs::is_regular_file(file, ec)) {
    if (ec == std::errc::permission_denied)
      error = AccessRefused(file);
    else
      error = fs::exists(file, ec) ? "not a regular file" : "no such file";
    return false;
  }
  // A size that cannot be read comes back as the largest value and is refused here too.
  if (fs::file_size(file, ec) > limit) {
    error = "far too large";
    return false;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in.is_open()) {
    // The stream does not tell why it failed, so the file is opened once more to get errno.
    const int fd = OpenForReading(path);
    error = fd < 0 && errno == EACCES ? AccessRefused(file) : "cannot be read";
    if (fd >= 0) ::close(fd);
    return false;
  }
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) {
    error = "cannot be read";
    return false;
  }
  return true;
}

// Reads the job's keys; the first problem met is kept, with the key it concerns.
class Reader {
 public:
  const std::string& Problem() const { return m_problem; }
  bool Ok() const { return m_problem.empty(); }

  // The pointer leads into the parsed document and is valid only while that lives. Null means the
  // key is missing, which is a problem only when it is required.
  const Json* Find(const Json& object, const std::string& key, const std::string& where, bool required) {
    const auto it = object.find(key);
    if (it != object.end()) return &*it;
    if (required) Fail("missing key \"" + where + key + "\"");
    return nullptr;
  }
  // A missing optional key gives an empty text and no problem, so callers cannot tell it from a
  // key given as "".
  std::string String(const Json& object, const std::string& key, const std::string& where, bool required = true) {
    const Json* value = Find(object, key, where, required);
    if (!value) return {};
    if (!value->is_string()) return Fail("key \"" + where + key + "\" must be a text"), std::string();
    return value->get<std::string>();
  }
  std::uint64_t Length(const Json& object, const std::string& where) {
    const Json* value = Find(object, "length", where, true);
    if (!value) return 0;
    // The parser stores whole numbers from 0 up as unsigned, so 8192 passes while -1 and 8192.0
    // are refused.
    if (!value->is_number_unsigned()) return Fail("key \"" + where + "length\" must be a whole number"), 0;
    return value->get<std::uint64_t>();
  }
  const Json* Object(const Json& object, const std::string& key, const std::string& where, bool required) {
    const Json* value = Find(object, key, where, required);
    if (value && !value->is_object()) {
      Fail("key \"" + where + key + "\" must be an object");
      return nullptr;
    }
    return value;
  }
  // Later problems are dropped, and an empty text changes nothing; LoadJobFile relies on that when
  // it hands over the result of JobProblem.
  void Fail(const std::string& problem) {
    if (m_problem.empty()) m_problem = problem;
  }
  // A mistyped key would otherwise be ignored and its default taken in silence.
  void RefuseUnknownKeys(const Json& object, const std::vector<std::string>& known, const std::string& where) {
    for (const auto& [key, value] : object.items()) {
      if (std::find(known.begin(), known.end(), key) != known.end()) continue;
      const auto nearest = NearestName(key, known);
      // Stops at the first unknown key, with the closest known name as a hint when there is one.
      return Fail("unknown key \"" + where + key + "\"" +
                  (nearest ? " (did you mean \"" + where + *nearest + "\"?)" : std::string()));
    }
  }

 private:
  std::string m_problem;
};

bool IsSha256Text(const std::string& text) {
  // The parameter is unsigned char because isxdigit is undefined for negative values, which a
  // plain char may hold.
  return text.size() == 64 && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

std::string LowerCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A file name alone: the journal goes into a folder the station chooses, never elsewhere.
bool IsPlainFileName(const std::string& name) {
  // A colon is refused since on Windows it can name a drive, and a zero byte since system calls
  // would end the name there.
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\:") == std::string::npos &&
         name.find('\0') == std::string::npos;
}

// Where `file` really is (symbolic links followed) lies inside `folder`.
bool RealPlaceInside(const fs::path& file, const fs::path& folder) {
  std::error_code ec;
  // weakly_canonical follows links in the part of the path that exists and keeps the rest as text,
  // so a file not there yet can still be judged.
  const fs::path realFolder = fs::weakly_canonical(fs::absolute(folder, ec), ec);
  if (ec) return false;
  const fs::path realFile = fs::weakly_canonical(fs::absolute(file, ec), ec);
  if (ec) return false;
  // Compared part by part, not as text: seen from /jobs/a, the file /jobs/ab/x is "../ab/x" and
  // refused, though the strings begin alike. A link in the folder that leads to /tmp/x gives
  // "../../tmp/x" and is refused as well.
  const fs::path relative = realFile.lexically_relative(realFolder);
  if (relative.empty() || relative == ".") return false;
  for (const auto& part : relative)
    if (part == "..") return false;
  return true;
}

// A job's files must be where the job says; a job not saved (no folder) names them by their full paths.
std::string OutsideProblem(const JobFile& job, const std::string& path) {
  if (job.folder.empty() || RealPlaceInside(NativePath(path), NativePath(job.folder))) return {};
  return path + ": outside the job's folder " + job.folder + " (a symbolic link or a folder leads out of it)";
}

bool IsAddressText(const std::string& text) {
  return (text.size() == 5 || text.size() == 6) &&
         std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

// Only names inside the job's folder: a copied folder must hold everything its job burns.
bool IsInsideName(const std::string& name) {
  if (name.empty()) return false;
  const fs::path path(name);
  if (path.is_absolute() || path.has_root_name() || path.has_root_directory()) return false;
  // Judged after normalising: "a/../b.hex" becomes "b.hex" and passes, "a/../../b.hex" becomes
  // "../b.hex" and does not. This looks at the text alone; links are followed by RealPlaceInside.
  for (const auto& part : path.lexically_normal())
    if (part == "..") return false;
  return true;
}

JobFileRef ReadRef(Reader& reader, const Json& object, const std::string& where) {
  JobFileRef ref;
  ref.file = reader.String(object, "file", where);
  ref.sha256 = reader.String(object, "sha256", where);
  ref.length = reader.Length(object, where);
  if (!reader.Ok()) return ref;
  if (!IsInsideName(ref.file))
    reader.Fail("key \"" + where + "file\" names " + ref.file + ", outside the job's folder");
  else if (!IsSha256Text(ref.sha256))
    reader.Fail("key \"" + where + "sha256\" must be 64 hexadecimal digits");
  // Upper-case digits are accepted but stored in lower case, because CompareRef compares the texts
  // exactly.
  ref.sha256 = LowerCase(ref.sha256);
  return ref;
}

void ReadFirmware(Reader& reader, const Json& root, JobFile& job) {
  const Json* firmware = reader.Object(root, "firmware", "", true);
  if (!firmware) return;
  reader.RefuseUnknownKeys(*firmware, kFirmwareKeys, "firmware.");
  if (!reader.Ok()) return;
  job.firmware = ReadRef(reader, *firmware, "firmware.");
  // Without the key the field keeps its default; JobText writes the key only when the value is
  // false.
  if (const Json* marker = reader.Find(*firmware, "version_marker", "firmware.", false)) {
    if (!marker->is_boolean()) return reader.Fail("key \"firmware.version_marker\" must be true or false");
    job.firmwareVersionMarker = marker->get<bool>();
  }
}

void ReadOptions(Reader& reader, const Json& root, FirmwareOptions& options) {
  const std::string memory = reader.String(root, "memory", "");
  const std::string crc = reader.String(root, "crc", "");
  const std::string area = reader.String(root, "area", "");
  if (!reader.Ok()) return;
  // For "each board" memIndex stays unset, which JobMemoryText turns back into the same words.
  if (memory != "each board") {
    const auto it = std::find_if(kMemorySizes.begin(), kMemorySizes.end(),
                                 [&](const MemorySizeEntry& size) { return memory == size.label; });
    if (it == kMemorySizes.end()) return reader.Fail("key \"memory\" must be \"each board\" or a size from 24K to 64K+192K");
    // The option is the position in kMemorySizes, so the order of that table decides what a label
    // selects.
    options.memIndex = static_cast<int>(it - kMemorySizes.begin());
  }
  if (crc != "crc8" && crc != "crc32") return reader.Fail("key \"crc\" must be \"crc8\" or \"crc32\"");
  options.crcIndex = crc == "crc32" ? 1 : 0;
  if (area != "main" && area != "backup") return reader.Fail("key \"area\" must be \"main\" or \"backup\"");
  options.backup = area == "backup";
}

// The whole object may be missing, but once it is there all three regions are required. They are
// collected in a local array and handed to the job only when each was read without a problem, so
// job.osd never holds a partial set.
void ReadOsd(Reader& reader, const Json& root, JobFile& job) {
  const Json* osd = reader.Object(root, "osd", "", false);
  if (!osd) return;
  reader.RefuseUnknownKeys(*osd, {kOsdKeys.begin(), kOsdKeys.end()}, "osd.");
  std::array<JobOsdFile, 3> files;
  for (std::size_t i = 0; i < kOsdKeys.size() && reader.Ok(); ++i) {
    const std::string where = std::string("osd.") + kOsdKeys[i];
    const Json* region = reader.Object(*osd, kOsdKeys[i], "osd.", true);
    if (!region) return;
    reader.RefuseUnknownKeys(*region, kOsdRegionKeys, where + ".");
    files[i].ref = ReadRef(reader, *region, where + ".");
    files[i].address = reader.String(*region, "address", where + ".");
    if (reader.Ok() && !IsAddressText(files[i].address))
      reader.Fail("key \"" + where + ".address\" must be 5 or 6 hexadecimal digits");
  }
  if (reader.Ok()) job.osd = files;
}

// Only the JSON types are checked here; whether each name is a valid port is left to JobProblem.
void ReadPorts(Reader& reader, const Json& root, JobFile& job) {
  const Json* ports = reader.Find(root, "ports", "", false);
  if (!ports) return;
  if (!ports->is_array()) return reader.Fail("key \"ports\" must be a list of texts");
  for (const auto& port : *ports) {
    if (!port.is_string()) return reader.Fail("key \"ports\" must be a list of texts");
    job.ports.push_back(port.get<std::string>());
  }
}

void ReadJob(Reader& reader, const Json& root, JobFile& job) {
  // The version is judged before the keys, so a job of another format is reported as such and not
  // as one with an unknown key.
  const Json* version = reader.Find(root, "format_version", "", true);
  if (!version) return;
  if (!version->is_number_integer() || version->get<long long>() != kJobFormatVersion)
    return reader.Fail("unknown format version " + version->dump() + " (this program reads version " +
                       std::to_string(kJobFormatVersion) + ")");
  reader.RefuseUnknownKeys(root, kJobKeys, "");
  if (reader.Ok()) job.name = reader.String(root, "name", "");
  // Counted in bytes, so a character outside ASCII uses up more than one.
  if (reader.Ok() && job.name.size() > kLongestJobName)
    return reader.Fail("key \"name\" is " + std::to_string(job.name.size()) + " bytes long: a job's name has at most " +
                       std::to_string(kLongestJobName) + " bytes");
  if (reader.Ok()) job.version = reader.String(root, "version", "", false);
  if (reader.Ok()) ReadFirmware(reader, root, job);
  if (!reader.Ok()) return;
  ReadOptions(reader, root, job.options);
  if (reader.Ok()) ReadOsd(reader, root, job);
  if (reader.Ok()) ReadPorts(reader, root, job);
  if (reader.Ok()) job.records = reader.String(root, "records", "", false);
  if (reader.Ok()) job.database = reader.String(root, "database", "", false);
  // After an earlier problem this is null, and the block is skipped.
  if (const Json* reburn = reader.Ok() ? reader.Find(root, "reburn", "", false) : nullptr) {
    if (!reburn->is_boolean()) return reader.Fail("key \"reburn\" must be true or false");
    job.reburn = reburn->get<bool>();
  }
}

// The text parsed, refusing a key given twice in one object (JSON would keep
// the last one in silence); a fault names its line and column.
std::optional<Json> ParseJobText(const std::vector<std::uint8_t>& bytes, std::string& problem) {
  // One set of names for each object still open, innermost last. "file" under "color" and "file"
  // under "cmd" land in different sets and do not clash; a second "file" within "color" finds its
  // name taken.
  std::vector<std::set<std::string>> keys;
  std::string repeated;
  const Json::parser_callback_t noteKeys = [&](int, Json::parse_event_t event, Json& parsed) {
    if (event == Json::parse_event_t::object_start) keys.emplace_back();
    if (event == Json::parse_event_t::object_end && !keys.empty()) keys.pop_back();
    // insert gives false in `second` when the name was already there; only the first repeated key
    // is remembered.
    if (event == Json::parse_event_t::key && !keys.empty() && !keys.back().insert(parsed.get<std::string>()).second &&
        repeated.empty())
      repeated = parsed.get<std::string>();
    // True keeps the value just parsed; the callback only watches.
    return true;
  };
  try {
    Json root = Json::parse(bytes.begin(), bytes.end(), noteKeys);
    if (!root.is_object()) {
      problem = "not a job file (not a JSON object)";
      return std::nullopt;
    }
    // Reported after the parse, so malformed JSON is named before a repeated key.
    if (!repeated.empty()) {
      problem = "key \"" + repeated + "\" is given twice";
      return std::nullopt;
    }
    return root;
  } catch (const Json::parse_error& fault) {
    // "[json.exception.parse_error.101] parse error at line 1, column 2: syntax error ..."
    const std::string what = fault.what();
    const auto at = what.find("at line ");
    problem = "not a job file (malformed JSON" + (at == std::string::npos ? std::string() : " " + what.substr(at)) + ")";
    return std::nullopt;
  } catch (const Json::exception& fault) {
    problem = std::string("not a job file (") + fault.what() + ")";
    return std::nullopt;
  }
}

// Why the firmware at `path` is not what a job may burn; empty when it is.
std::string FirmwareProblem(const std::string& path, bool markerRequired) {
  const FirmwareLoad load = LoadFirmwareFile(path);
  if (load.outcome == FirmwareLoad::Outcome::kNotFirmware) return path + ": not a firmware file (.hex, .bin or .txt)";
  if (load.outcome != FirmwareLoad::Outcome::kLoaded)
    return path + ": " + load.message + (load.detail.empty() ? "" : " (" + load.detail + ")");
  // ReadImageFacts loads the file again, so the flag is tested first to spare that for jobs that
  // need no marker.
  if (markerRequired && !ReadImageFacts(path).versionMarker)
    return path + ": " + kNoVersionMarkerText +
           " (a job whose firmware has none says so: \"version_marker\": false, job create --no-version-marker)";
  return {};
}

// Why the file at `path` (named `shown`) is not OSD data (hexadecimal digits); empty when it is.
std::string OsdDataProblem(const std::string& path, const std::string& shown) {
  // `path` is what gets read and `shown` what the message says: MakeBurnJob reads the private copy
  // but names the job's own file.
  const OsdFileText text = ReadOsdFile(path);
  if (!text.failure.empty()) return shown + ": " + WithShownName(text.failure, path);
  if (text.text.empty()) return shown + ": no OSD data";
  // Judges the text as ReadOsdFile returns it; any character left in it that is no hexadecimal
  // digit refuses the file.
  const auto bad = std::find_if(text.text.begin(), text.text.end(), [](unsigned char c) { return !std::isxdigit(c); });
  if (bad != text.text.end())
    return shown + ": not OSD data (hexadecimal digits, with spaces and line breaks between)";
  return {};
}

Json RefObject(const JobFileRef& ref) {
  return {{"file", ref.file}, {"sha256", ref.sha256}, {"length", ref.length}};
}

std::string FolderOf(const std::string& path) {
  // Made absolute first: the parent of a bare "job.json" would be empty, and OutsideProblem takes
  // an empty folder for a job not yet saved and skips its check.
  const fs::path parent = fs::absolute(NativePath(path)).parent_path();
  return Utf8Path(parent);
}

// What the job names and what the file on disk (or its copy) is.
std::string CompareRef(const std::string& path, const JobFileRef& ref, const std::string& actualSha,
                       std::uint64_t actualLength) {
  // The hash goes first, so a changed file is reported by its hash; the length message appears
  // only when the hashes agree.
  if (actualSha != ref.sha256)
    return path + ": SHA-256 is " + actualSha + ", the job names " + ref.sha256;
  if (actualLength != ref.length)
    return path + ": " + std::to_string(actualLength) + " bytes, the job names " + std::to_string(ref.length);
  return {};
}

// Nothing means the file matches. The actual hash stays empty in the result when the file was
// outside the folder or could not be read.
std::optional<JobMismatch> CheckRef(const JobFile& job, const JobFileRef& ref) {
  const std::string path = JobFilePath(job, ref.file);
  if (const std::string outside = OutsideProblem(job, path); !outside.empty())
    return JobMismatch{path, ref.sha256, "", outside};
  std::vector<std::uint8_t> bytes;
  std::string error;
  if (!ReadBytes(path, kLargestNamedFile, bytes, error))
    return JobMismatch{path, ref.sha256, "", path + ": " + error};
  const std::string sha = Sha256Hex(bytes);
  const std::string problem = CompareRef(path, ref, sha, bytes.size());
  if (problem.empty()) return std::nullopt;
  return JobMismatch{path, ref.sha256, sha, problem};
}

// A private copy of a named file, checked against the job.
std::shared_ptr<ImageSnapshot> TakeChecked(const JobFile& job, const JobFileRef& ref, std::string& error) {
  const std::string path = JobFilePath(job, ref.file);
  if (!(error = OutsideProblem(job, path)).empty()) return nullptr;
  auto snapshot = ImageSnapshot::Take(path, error);
  if (!snapshot) return nullptr;
  // Compared after copying and with the copy's own hash and length, so a source replaced in
  // between cannot slip through. On a mismatch the snapshot is dropped here and its destructor
  // deletes the copy.
  error = CompareRef(path, ref, snapshot->Sha256(), snapshot->Length());
  return error.empty() ? snapshot : nullptr;
}

}  // namespace

std::optional<JobFile> LoadJobFile(const std::string& path, std::string& error) {
  std::vector<std::uint8_t> bytes;
  if (!ReadBytes(path, kLargestJobFile, bytes, error)) {
    error = path + ": " + error;
    return std::nullopt;
  }
  std::string problem;
  const auto root = ParseJobText(bytes, problem);
  if (!root) {
    error = path + ": " + problem;
    return std::nullopt;
  }
  JobFile job;
  Reader reader;
  ReadJob(reader, *root, job);
  // Rules that go beyond JSON types are checked only once the reading succeeded; an empty answer
  // leaves the reader without a problem.
  if (reader.Ok()) reader.Fail(JobProblem(job));
  if (!reader.Ok()) {
    error = path + ": " + reader.Problem();
    return std::nullopt;
  }
  job.path = path;
  job.folder = FolderOf(path);
  // Hash of the bytes as read, so any edit to the job file, even of its spacing, makes it another
  // job for MakeBurnJob to pass on.
  job.sha256 = Sha256Hex(bytes);
  return job;
}

// Gives the first broken rule, or an empty text. SaveJobFile asks it before writing and
// LoadJobFile after reading.
std::string JobProblem(const JobFile& job) {
  for (const auto& port : job.ports)
    if (const std::string problem = PortNameProblem(port); !problem.empty()) return "key \"ports\": " + problem;
  if (!job.records.empty() && !IsPlainFileName(job.records))
    return "key \"records\" must be a file name in the job's folder, without a folder of its own, got \"" +
           job.records + "\"";
  // The job file is copied and shown; its password would be anyone's who reads it.
  if (RecordsDbUrlHasPassword(job.database))
    return "key \"database\" holds a password: keep it in the password file (~/.pgpass) or a service file, "
           "never in the job";
  // Pointers into the job, valid because the job outlives this call.
  std::vector<const JobFileRef*> refs = {&job.firmware};
  if (job.osd)
    for (const auto& osd : *job.osd) {
      refs.push_back(&osd.ref);
      if (!IsAddressText(osd.address)) return "OSD address " + osd.address + ": must be 5 or 6 hexadecimal digits";
    }
  for (const auto* ref : refs)
    if (!IsSha256Text(ref->sha256)) return ref->file + ": its SHA-256 must be 64 hexadecimal digits";
  return {};
}

// Keys appear in the order they are added, since the JSON type is the ordered one. Empty texts, an
// empty port list, a missing OSD set and a false `reburn` are left out, and the reader treats
// those keys as optional.
std::string JobText(const JobFile& job) {
  Json firmware = RefObject(job.firmware);
  if (!job.firmwareVersionMarker) firmware["version_marker"] = false;
  Json root = {{"format_version", kJobFormatVersion}, {"name", job.name}};
  if (!job.version.empty()) root["version"] = job.version;
  root.update(Json{{"firmware", firmware},
                   {"memory", JobMemoryText(job.options)},
                   {"crc", job.options.crcIndex.value_or(0) == 1 ? "crc32" : "crc8"},
                   {"area", job.options.backup ? "backup" : "main"}});
  if (job.osd) {
    Json osd = Json::object();
    for (std::size_t i = 0; i < kOsdKeys.size(); ++i) {
      Json region = RefObject((*job.osd)[i].ref);
      region["address"] = (*job.osd)[i].address;
      osd[kOsdKeys[i]] = region;
    }
    root["osd"] = osd;
  }
  if (!job.ports.empty()) root["ports"] = job.ports;
  if (!job.records.empty()) root["records"] = job.records;
  if (!job.database.empty()) root["database"] = job.database;
  if (job.reburn) root["reburn"] = true;
  // Bytes that are not valid UTF-8 become the replacement character; the default handling would
  // throw.
  return root.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

// The job's path, folder and hash change only after the write succeeded, so a failed save leaves
// the object as it was.
bool SaveJobFile(JobFile& job, const std::string& path, std::string& error) {
  if (const std::string problem = JobProblem(job); !problem.empty()) {
    error = path + ": " + problem;
    return false;
  }
  const std::string text = JobText(job);
  // A station may read the job at any moment: it sees the old job or the whole new one.
  std::string reason;
  if (!WriteFileAtomically(path, std::vector<std::uint8_t>(text.begin(), text.end()), reason)) {
    error = path + ": cannot be written (" + reason + ")";
    return false;
  }
  job.path = path;
  job.folder = FolderOf(path);
  // Taken over the text just written, so loading the file again gives the same hash.
  job.sha256 = Sha256Hex(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  return true;
}

std::string JobRelativeName(const std::string& file, const std::string& folder, std::string& error) {
  const fs::path absolute = fs::absolute(NativePath(file)).lexically_normal();
  // For the folder /jobs/a, /jobs/a/fw/v2.hex becomes "fw/v2.hex", while /jobs/b/v2.hex becomes
  // "../b/v2.hex" and is refused below.
  const fs::path relative = absolute.lexically_relative(fs::absolute(NativePath(folder)).lexically_normal());
  std::string name;
  // Joined with "/" on each system, so a job folder can move between them.
  for (const auto& part : relative) name += (name.empty() ? "" : "/") + Utf8Path(part);
  // Paths without a common root give an empty name, which is refused here as well.
  if (!IsInsideName(name)) {
    error = file + ": outside the job's folder " + folder + " (copy it there first)";
    return {};
  }
  return name;
}

std::string JobFilePath(const JobFile& job, const std::string& name) {
  // Joining with an absolute name gives that name alone, which is how a job without a folder
  // reaches files named by full path.
  return Utf8Path(NativePath(job.folder) / NativePath(name));
}

std::optional<JobFileRef> DescribeJobFile(const std::string& file, const std::string& folder, std::string& error) {
  JobFileRef ref;
  ref.file = JobRelativeName(file, folder, error);
  if (ref.file.empty()) return std::nullopt;
  // The name can look fine while a link on the way leads elsewhere, so the real place is checked
  // too, before the file is read.
  if (!RealPlaceInside(NativePath(file), NativePath(folder))) {
    error = file + ": outside the job's folder " + folder + " (a symbolic link or a folder leads out of it)";
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes;
  if (!ReadBytes(file, kLargestNamedFile, bytes, error)) {
    error = file + ": " + error;
    return std::nullopt;
  }
  ref.sha256 = Sha256Hex(bytes);
  ref.length = bytes.size();
  return ref;
}

// Goes through all files and collects the mismatches, so one answer can name several.
std::vector<JobMismatch> CheckJobFiles(const JobFile& job) {
  std::vector<JobMismatch> mismatches;
  const auto check = [&](const JobFileRef& ref, const std::function<std::string(const std::string&)>& judge) {
    // The content is judged only when hash and length match; a failed read or a differing file is
    // reported once.
    if (auto mismatch = CheckRef(job, ref)) return mismatches.push_back(*mismatch);
    const std::string path = JobFilePath(job, ref.file);
    // The bytes are those the job names, so both hashes are the same and the text alone tells what
    // is wrong.
    if (const std::string problem = judge(path); !problem.empty())
      mismatches.push_back({path, ref.sha256, ref.sha256, problem});
  };
  check(job.firmware, [&](const std::string& path) { return FirmwareProblem(path, job.firmwareVersionMarker); });
  if (job.osd)
    for (const auto& osd : *job.osd) check(osd.ref, [](const std::string& path) { return OsdDataProblem(path, path); });
  return mismatches;
}

std::string JobRecordsPath(const JobFile& job) {
  return job.records.empty() ? std::string() : JobFilePath(job, job.records);
}

// `burn` is ready for use only when this gives true: the firmware is stored before the OSD files
// are checked, so a failure there leaves it partly filled.
bool MakeBurnJob(const JobFile& job, BurnJob& burn, std::string& error) {
  auto firmware = TakeChecked(job, job.firmware, error);
  if (!firmware || !CheckFirmwareLoads(*firmware, error)) return false;
  const bool marker = ReadImageFacts(firmware->CopyPath()).versionMarker;
  // A missing marker stops the job only if the job requires one; otherwise it is just noted in
  // imageVersionMarker.
  if (!marker && job.firmwareVersionMarker) {
    error = ShownName(firmware->SourcePath()) + ": " + kNoVersionMarkerText;
    return false;
  }
  burn.firmware = firmware;
  burn.imageVersionMarker = marker;
  burn.options = job.options;
  // Clears what an earlier job left, so a job without OSD does not burn the old files.
  burn.osd.reset();
  burn.osdSnapshots.clear();
  if (job.osd) {
    OsdFiles osd;
    for (std::size_t i = 0; i < osd.files.size(); ++i) {
      auto copy = TakeChecked(job, (*job.osd)[i].ref, error);
      if (!copy) return false;
      // The assignment also empties `error` when the data is good.
      if (!(error = OsdDataProblem(copy->CopyPath(), ShownName(copy->SourcePath()))).empty()) return false;
      osd.files[i] = copy->CopyPath();
      osd.addresses[i] = (*job.osd)[i].address;
      // Keeps the copies alive: the paths in burn.osd point into their folders, which are deleted
      // with the last owner of each snapshot.
      burn.osdSnapshots.push_back(std::move(copy));
    }
    burn.osd = osd;
    // Read once from the checked copies; the records name the job's own files.
    auto data = OsdSnapshot::Take(osd, error);
    if (!data) return false;
    // A changeable copy of the data, needed to replace the temporary paths in `sources` before it
    // is shared with the burn.
    auto named = std::make_shared<OsdSnapshot>(*data);
    for (std::size_t i = 0; i < named->sources.size(); ++i) named->sources[i] = JobFilePath(job, (*job.osd)[i].ref.file);
    burn.osdData = std::move(named);
  }
  burn.jobName = job.name;
  burn.jobSha256 = job.sha256;
  burn.jobVersion = job.version;
  burn.reburn = job.reburn;
  return true;
}

// The reverse of the lookup in ReadOptions. An unset index counts as -1, and an index outside the
// table also reads "each board".
std::string JobMemoryText(const FirmwareOptions& options) {
  const int index = options.memIndex.value_or(-1);
  if (index < 0 || index >= static_cast<int>(kMemorySizes.size())) return "each board";
  return kMemorySizes[static_cast<std::size_t>(index)].label;
}

}  // namespace qx
