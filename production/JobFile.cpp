#include "production/JobFile.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "image/MemorySizes.h"
#include "platform/FileAccess.h"
#include "production/InputFiles.h"
#include "production/OsdSnapshot.h"
#include "common/Sha256.h"

namespace qx {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// Far larger than any firmware or OSD file; a job file is a few hundred bytes.
constexpr std::uintmax_t kLargestJobFile = 1u << 20;
constexpr std::uintmax_t kLargestNamedFile = 128u << 20;
constexpr std::array<const char*, 3> kOsdKeys = {"color", "cmd", "font"};

bool ReadBytes(const std::string& path, std::uintmax_t limit, std::vector<std::uint8_t>& bytes, std::string& error) {
  std::error_code ec;
  const fs::path file = NativePath(path);
  if (!fs::is_regular_file(file, ec)) {
    error = fs::exists(file, ec) ? "not a regular file" : "no such file";
    return false;
  }
  if (fs::file_size(file, ec) > limit) {
    error = "far too large";
    return false;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in.is_open()) {
    error = "cannot be read";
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

  const Json* Find(const Json& object, const std::string& key, const std::string& where, bool required) {
    const auto it = object.find(key);
    if (it != object.end()) return &*it;
    if (required) Fail("missing key \"" + where + key + "\"");
    return nullptr;
  }
  std::string String(const Json& object, const std::string& key, const std::string& where, bool required = true) {
    const Json* value = Find(object, key, where, required);
    if (!value) return {};
    if (!value->is_string()) return Fail("key \"" + where + key + "\" must be a text"), std::string();
    return value->get<std::string>();
  }
  std::uint64_t Length(const Json& object, const std::string& where) {
    const Json* value = Find(object, "length", where, true);
    if (!value) return 0;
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
  void Fail(const std::string& problem) {
    if (m_problem.empty()) m_problem = problem;
  }

 private:
  std::string m_problem;
};

bool IsSha256Text(const std::string& text) {
  return text.size() == 64 && std::all_of(text.begin(), text.end(), [](unsigned char c) {
           return std::isdigit(c) || (c >= 'a' && c <= 'f');
         });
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
    reader.Fail("key \"" + where + "sha256\" must be 64 lower-case hexadecimal digits");
  return ref;
}

void ReadOptions(Reader& reader, const Json& root, FirmwareOptions& options) {
  const std::string memory = reader.String(root, "memory", "");
  const std::string crc = reader.String(root, "crc", "");
  const std::string area = reader.String(root, "area", "");
  if (!reader.Ok()) return;
  if (memory != "each board") {
    const auto it = std::find_if(kMemorySizes.begin(), kMemorySizes.end(),
                                 [&](const MemorySizeEntry& size) { return memory == size.label; });
    if (it == kMemorySizes.end()) return reader.Fail("key \"memory\" must be \"each board\" or a size from 24K to 64K+192K");
    options.memIndex = static_cast<int>(it - kMemorySizes.begin());
  }
  if (crc != "crc8" && crc != "crc32") return reader.Fail("key \"crc\" must be \"crc8\" or \"crc32\"");
  options.crcIndex = crc == "crc32" ? 1 : 0;
  if (area != "main" && area != "backup") return reader.Fail("key \"area\" must be \"main\" or \"backup\"");
  options.backup = area == "backup";
}

void ReadOsd(Reader& reader, const Json& root, JobFile& job) {
  const Json* osd = reader.Object(root, "osd", "", false);
  if (!osd) return;
  std::array<JobOsdFile, 3> files;
  for (std::size_t i = 0; i < kOsdKeys.size() && reader.Ok(); ++i) {
    const std::string where = std::string("osd.") + kOsdKeys[i];
    const Json* region = reader.Object(*osd, kOsdKeys[i], "osd.", true);
    if (!region) return;
    files[i].ref = ReadRef(reader, *region, where + ".");
    files[i].address = reader.String(*region, "address", where + ".");
    if (reader.Ok() && !IsAddressText(files[i].address))
      reader.Fail("key \"" + where + ".address\" must be 5 or 6 hexadecimal digits");
  }
  if (reader.Ok()) job.osd = files;
}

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
  const Json* version = reader.Find(root, "format_version", "", true);
  if (!version) return;
  if (!version->is_number_integer() || version->get<long long>() != kJobFormatVersion)
    return reader.Fail("unknown format version " + version->dump() + " (this program reads version " +
                       std::to_string(kJobFormatVersion) + ")");
  job.name = reader.String(root, "name", "");
  if (const Json* firmware = reader.Object(root, "firmware", "", true)) job.firmware = ReadRef(reader, *firmware, "firmware.");
  if (!reader.Ok()) return;
  ReadOptions(reader, root, job.options);
  if (reader.Ok()) ReadOsd(reader, root, job);
  if (reader.Ok()) ReadPorts(reader, root, job);
  if (reader.Ok()) job.records = reader.String(root, "records", "", false);
  if (reader.Ok()) job.database = reader.String(root, "database", "", false);
  if (const Json* reburn = reader.Ok() ? reader.Find(root, "reburn", "", false) : nullptr) {
    if (!reburn->is_boolean()) return reader.Fail("key \"reburn\" must be true or false");
    job.reburn = reburn->get<bool>();
  }
}

Json RefObject(const JobFileRef& ref) {
  return {{"file", ref.file}, {"sha256", ref.sha256}, {"length", ref.length}};
}

std::string FolderOf(const std::string& path) {
  const fs::path parent = fs::absolute(NativePath(path)).parent_path();
  return Utf8Path(parent);
}

// What the job names and what the file on disk (or its copy) is.
std::string CompareRef(const std::string& path, const JobFileRef& ref, const std::string& actualSha,
                       std::uint64_t actualLength) {
  if (actualSha != ref.sha256)
    return path + ": SHA-256 is " + actualSha + ", the job names " + ref.sha256;
  if (actualLength != ref.length)
    return path + ": " + std::to_string(actualLength) + " bytes, the job names " + std::to_string(ref.length);
  return {};
}

std::optional<JobMismatch> CheckRef(const JobFile& job, const JobFileRef& ref) {
  const std::string path = JobFilePath(job, ref.file);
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
  auto snapshot = ImageSnapshot::Take(path, error);
  if (!snapshot) return nullptr;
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
  const Json root = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
  if (root.is_discarded() || !root.is_object()) {
    error = path + ": not a job file (not a JSON object)";
    return std::nullopt;
  }
  JobFile job;
  Reader reader;
  ReadJob(reader, root, job);
  if (!reader.Ok()) {
    error = path + ": " + reader.Problem();
    return std::nullopt;
  }
  job.path = path;
  job.folder = FolderOf(path);
  job.sha256 = Sha256Hex(bytes);
  return job;
}

std::string JobText(const JobFile& job) {
  Json root = {{"format_version", kJobFormatVersion},
               {"name", job.name},
               {"firmware", RefObject(job.firmware)},
               {"memory", JobMemoryText(job.options)},
               {"crc", job.options.crcIndex.value_or(0) == 1 ? "crc32" : "crc8"},
               {"area", job.options.backup ? "backup" : "main"}};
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
  return root.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

bool SaveJobFile(JobFile& job, const std::string& path, std::string& error) {
  const std::string text = JobText(job);
  {
    std::ofstream out(NativePath(path), std::ios::binary | std::ios::trunc);
    out << text;
    out.flush();
    if (!out) {
      error = path + ": cannot be written";
      return false;
    }
  }
  job.path = path;
  job.folder = FolderOf(path);
  job.sha256 = Sha256Hex(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  return true;
}

std::string JobRelativeName(const std::string& file, const std::string& folder, std::string& error) {
  const fs::path absolute = fs::absolute(NativePath(file)).lexically_normal();
  const fs::path relative = absolute.lexically_relative(fs::absolute(NativePath(folder)).lexically_normal());
  std::string name;
  for (const auto& part : relative) name += (name.empty() ? "" : "/") + Utf8Path(part);
  if (!IsInsideName(name)) {
    error = file + ": outside the job's folder " + folder + " (copy it there first)";
    return {};
  }
  return name;
}

std::string JobFilePath(const JobFile& job, const std::string& name) {
  return Utf8Path(NativePath(job.folder) / NativePath(name));
}

std::optional<JobFileRef> DescribeJobFile(const std::string& file, const std::string& folder, std::string& error) {
  JobFileRef ref;
  ref.file = JobRelativeName(file, folder, error);
  if (ref.file.empty()) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  if (!ReadBytes(file, kLargestNamedFile, bytes, error)) {
    error = file + ": " + error;
    return std::nullopt;
  }
  ref.sha256 = Sha256Hex(bytes);
  ref.length = bytes.size();
  return ref;
}

std::vector<JobMismatch> CheckJobFiles(const JobFile& job) {
  std::vector<JobMismatch> mismatches;
  if (auto mismatch = CheckRef(job, job.firmware)) mismatches.push_back(*mismatch);
  if (job.osd)
    for (const auto& osd : *job.osd)
      if (auto mismatch = CheckRef(job, osd.ref)) mismatches.push_back(*mismatch);
  return mismatches;
}

std::string JobRecordsPath(const JobFile& job) {
  if (job.records.empty()) return {};
  const fs::path records = NativePath(job.records);
  return records.is_absolute() ? job.records : JobFilePath(job, job.records);
}

bool MakeBurnJob(const JobFile& job, BurnJob& burn, std::string& error) {
  auto firmware = TakeChecked(job, job.firmware, error);
  if (!firmware || !CheckFirmwareLoads(*firmware, error)) return false;
  burn.firmware = firmware;
  burn.options = job.options;
  burn.osd.reset();
  burn.osdSnapshots.clear();
  if (job.osd) {
    OsdFiles osd;
    for (std::size_t i = 0; i < osd.files.size(); ++i) {
      auto copy = TakeChecked(job, (*job.osd)[i].ref, error);
      if (!copy) return false;
      osd.files[i] = copy->CopyPath();
      osd.addresses[i] = (*job.osd)[i].address;
      burn.osdSnapshots.push_back(std::move(copy));
    }
    burn.osd = osd;
    // Read once from the checked copies; the records name the job's own files.
    auto data = OsdSnapshot::Take(osd, error);
    if (!data) return false;
    auto named = std::make_shared<OsdSnapshot>(*data);
    for (std::size_t i = 0; i < named->sources.size(); ++i) named->sources[i] = JobFilePath(job, (*job.osd)[i].ref.file);
    burn.osdData = std::move(named);
  }
  burn.jobName = job.name;
  burn.jobSha256 = job.sha256;
  burn.reburn = job.reburn;
  return true;
}

std::string JobMemoryText(const FirmwareOptions& options) {
  const int index = options.memIndex.value_or(-1);
  if (index < 0 || index >= static_cast<int>(kMemorySizes.size())) return "each board";
  return kMemorySizes[static_cast<std::size_t>(index)].label;
}

}  // namespace qx
