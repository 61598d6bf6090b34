// qxprog job: writes, checks and shows job files (.qxjob), which fix what a
// station burns so that the operator only plugs boards in.
#include <CLI/CLI.hpp>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <nlohmann/json.hpp>

#include "cli/OptionValues.h"
#include "cli/ProductionRun.h"
#include "image/FirmwareLoad.h"
#include "osd/OsdFileLoader.h"
#include "platform/FileAccess.h"
#include "production/JobFile.h"

namespace qx::cli {
namespace {

struct CreateArgs {
  std::string out;
  std::string firmware;
  FirmwareOptions options;
  OsdFiles osd;
  std::vector<std::string> ports;
  std::string name;
  std::string records;
  std::string database;
};

std::string FolderOf(const std::string& path) {
  return Utf8Path(std::filesystem::absolute(NativePath(path)).parent_path());
}

// The files a burn would refuse are refused here, before they can be fixed in a job.
bool CheckLoads(const CreateArgs& args, std::string& error) {
  const FirmwareLoad load = LoadFirmwareFile(args.firmware);
  if (load.outcome != FirmwareLoad::Outcome::kLoaded) {
    error = args.firmware + ": " + (load.message.empty() ? "not a firmware file (.hex, .bin or .txt)" : load.message);
    if (!load.detail.empty()) error += " (" + load.detail + ")";
    return false;
  }
  for (const auto& file : args.osd.files) {
    if (file.empty()) continue;
    const OsdFileText text = ReadOsdFile(file);
    if (!text.failure.empty() || text.text.empty()) {
      error = file + ": " + (text.failure.empty() ? "no OSD data" : text.failure);
      return false;
    }
  }
  return true;
}

int RunCreate(const CreateArgs& args) {
  const auto given = std::count_if(args.osd.files.begin(), args.osd.files.end(), [](const std::string& f) { return !f.empty(); });
  if (given != 0 && given != 3) return UsageError("job create", "--osd-color, --osd-cmd and --osd-font go together");
  std::string error;
  if (!CheckLoads(args, error)) {
    std::cerr << "qxprog: " << error << "\n";
    return kExitFailed;
  }
  const std::string folder = FolderOf(args.out);
  JobFile job;
  job.name = args.name.empty() ? Utf8Path(NativePath(args.out).stem()) : args.name;
  job.options = args.options;
  if (!job.options.crcIndex) job.options.crcIndex = 0;
  job.ports = args.ports;
  job.database = args.database;
  auto firmware = DescribeJobFile(args.firmware, folder, error);
  if (!firmware) {
    std::cerr << "qxprog: " << error << "\n";
    return kExitFailed;
  }
  job.firmware = *firmware;
  if (given == 3) {
    std::array<JobOsdFile, 3> osd;
    for (std::size_t i = 0; i < osd.size(); ++i) {
      auto ref = DescribeJobFile(args.osd.files[i], folder, error);
      if (!ref) {
        std::cerr << "qxprog: " << error << "\n";
        return kExitFailed;
      }
      osd[i] = {*ref, args.osd.addresses[i]};
    }
    job.osd = osd;
  }
  if (!args.records.empty()) {
    const auto records = NativePath(args.records);
    job.records = records.is_absolute() ? args.records : JobRelativeName(args.records, folder, error);
    if (job.records.empty()) {
      std::cerr << "qxprog: " << error << "\n";
      return kExitFailed;
    }
  }
  if (!SaveJobFile(job, args.out, error)) {
    std::cerr << "qxprog: " << error << "\n";
    return kExitFailed;
  }
  std::cout << "wrote " << args.out << ": job \"" << job.name << "\", SHA-256 " << job.sha256 << "\n";
  return kExitOk;
}

int RunCheck(const std::string& path) {
  std::string error;
  const auto job = LoadJobFile(path, error);
  if (!job) {
    std::cerr << "qxprog: " << error << "\n";
    return kExitFailed;
  }
  const auto mismatches = CheckJobFiles(*job);
  for (const auto& mismatch : mismatches) std::cerr << "qxprog: " << mismatch.problem << "\n";
  if (!mismatches.empty()) return kExitFailed;
  std::cout << path << ": job \"" << job->name << "\", every file matches\n";
  return kExitOk;
}

std::string RefText(const JobFileRef& ref) {
  return ref.file + ", " + std::to_string(ref.length) + " bytes, SHA-256 " + ref.sha256;
}

void ShowLine(const std::string& label, const std::string& value) {
  std::cout << std::left << std::setw(13) << label + ":" << value << "\n";
}

void ShowText(const JobFile& job) {
  constexpr std::array<const char*, 3> kOsd = {"osd color", "osd cmd", "osd font"};
  ShowLine("name", job.name);
  ShowLine("job SHA-256", job.sha256);
  ShowLine("firmware", RefText(job.firmware));
  ShowLine("memory", JobMemoryText(job.options));
  ShowLine("crc", job.options.crcIndex.value_or(0) == 1 ? "crc32" : "crc8");
  ShowLine("area", job.options.backup ? "backup" : "main");
  if (job.osd)
    for (std::size_t i = 0; i < kOsd.size(); ++i)
      ShowLine(kOsd[i], RefText((*job.osd)[i].ref) + ", at " + (*job.osd)[i].address);
  std::string ports;
  for (const auto& port : job.ports) ports += (ports.empty() ? "" : ", ") + port;
  ShowLine("ports", ports.empty() ? "any" : ports);
  ShowLine("records", job.records.empty() ? "none" : JobRecordsPath(job));
  ShowLine("database", job.database.empty() ? "none" : job.database);
}

int RunShow(const std::string& path, bool json) {
  std::string error;
  const auto job = LoadJobFile(path, error);
  if (!job) {
    std::cerr << "qxprog: " << error << "\n";
    return kExitFailed;
  }
  if (!json) {
    ShowText(*job);
    return kExitOk;
  }
  auto object = nlohmann::ordered_json::parse(JobText(*job));
  object["job_file"] = path;
  object["job_sha256"] = job->sha256;
  std::cout << object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
  return kExitOk;
}

CommandRun DefineJob(CLI::App& command) {
  command.require_subcommand(1);
  auto create = std::make_shared<CreateArgs>();
  CLI::App* creating = command.add_subcommand("create", "write a job file from a firmware file and the burn's options");
  creating->add_option("OUT", create->out, "the job file to write (.qxjob); the files it names are taken relative to its folder")
      ->required();
  creating->add_option("--firmware", create->firmware, "the firmware file (.hex, .bin or .txt)")->type_name("FILE")->required();
  AddMemOption(*creating, create->options.memIndex);
  AddCrcOption(*creating, create->options.crcIndex, "the checksum the burn writes (crc8 unless given)");
  creating->add_flag("--backup", create->options.backup, "burn the backup area instead of the main one");
  AddOsdOptions(*creating, create->osd, false);
  creating->add_option("--port", create->ports, "serve only this port (repeatable)")->type_name("PORTNAME");
  creating->add_option("--name", create->name, "the job's name (the file's name unless given)")->type_name("TEXT");
  creating->add_option("--records", create->records, "the records journal the station appends to")->type_name("FILE");
  creating->add_option("--records-db", create->database, "the records database the station sends to")->type_name("TEXT");

  auto path = std::make_shared<std::string>();
  auto json = std::make_shared<bool>(false);
  CLI::App* checking = command.add_subcommand("check", "check that every file the job names matches its SHA-256");
  checking->add_option("FILE", *path, "the job file")->required();
  CLI::App* showing = command.add_subcommand("show", "print what the job fixes");
  showing->add_option("FILE", *path, "the job file")->required();
  showing->add_flag("--json", *json, "print one JSON object");

  return [=](const GlobalOptions&) {
    if (creating->parsed()) return RunCreate(*create);
    if (checking->parsed()) return RunCheck(*path);
    if (showing->parsed()) return RunShow(*path, *json);
    return kExitUsage;
  };
}

const bool kRegistered =
    RegisterCommand({"job", "write, check or show a job file (.qxjob), which fixes what a station burns", DefineJob});

}  // namespace
}  // namespace qx::cli
