// qxprog job: writes, checks and shows job files (.qxjob), which fix what a
// station burns so that the operator only plugs boards in.
#include <CLI/CLI.hpp>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <nlohmann/json.hpp>

#include "cli/JobInstall.h"
#include "cli/OptionValues.h"
#include "cli/ProductionRun.h"
#include "common/TerminalText.h"
#include "platform/FileAccess.h"
#include "production/JobFile.h"
#include "records/RecordsDb.h"
#include "usb/BoardLocation.h"

namespace qx::cli {
namespace {

// The parser writes into these fields while it reads the command line, and RunCreate reads them
// afterwards. An empty string means that the option was not given.
struct CreateArgs {
  std::string out;
  std::string firmware;
  FirmwareOptions options;
  OsdFiles osd;
  std::vector<std::string> ports;
  std::string name;
  std::string version;
  std::string records;
  std::string database;
  bool noVersionMarker = false;
  bool force = false;
};

// The path is made absolute first because a bare name such as a.qxjob has an empty parent path;
// made absolute, its parent is the current directory.
std::string FolderOf(const std::string& path) {
  return Utf8Path(std::filesystem::absolute(NativePath(path)).parent_path());
}

// Prints the reason and gives the exit code, so that a caller can refuse in one return statement.
int Refused(const std::string& error) {
  std::cerr << "qxprog: " << error << "\n";
  return kExitFailed;
}

// The job as it will be loaded: its files judged by the rules of loading and burning it.
int CheckAndSave(JobFile& job, const std::string& out) {
  // The path and folder are set before the checks because CheckJobFiles is handed nothing but the
  // job, and the file names in it are relative to that folder.
  job.path = out;
  job.folder = FolderOf(out);
  // The job's own rules come first and end the command at the first problem, before any file it
  // names is compared.
  if (const std::string problem = JobProblem(job); !problem.empty()) return Refused(out + ": " + problem);
  // Every problem with the files is printed before the return, so that one run shows them all.
  // Nothing has been written at this point.
  const auto problems = CheckJobFiles(job);
  for (const auto& problem : problems) std::cerr << "qxprog: " << problem.problem << "\n";
  if (!problems.empty()) return kExitFailed;
  std::string error;
  // Nothing in RunCreate or above sets job.sha256, so the message that prints it has to follow the
  // save.
  if (!SaveJobFile(job, out, error)) return Refused(error);
  std::cout << "wrote " << TerminalText(out) << ": job \"" << TerminalText(job.name) << "\", SHA-256 " << job.sha256
            << "\n";
  return kExitOk;
}

// Refuses what can be judged from the options alone, then describes each file relative to the
// folder of OUT, and leaves the final checks and the writing to CheckAndSave.
int RunCreate(const CreateArgs& args) {
  // Counts the OSD files given. Zero means a job without OSD and three a complete set; color and
  // font without cmd count as two and are a usage error.
  const auto given = std::count_if(args.osd.files.begin(), args.osd.files.end(), [](const std::string& f) { return !f.empty(); });
  if (given != 0 && given != 3) return UsageError("job create", "--osd-color, --osd-cmd and --osd-font go together");
  // symlink_status does not follow a link, so a link at OUT whose target is gone still counts as
  // existing and needs --force. The error_code overload keeps a failed lookup from throwing.
  std::error_code exists;
  if (!args.force && std::filesystem::exists(std::filesystem::symlink_status(NativePath(args.out), exists)))
    return Refused(args.out + ": already exists (--force replaces it)");
  // Refused before anything is read, and never printed: the URL holds the password.
  if (RecordsDbUrlHasPassword(args.database))
    return Refused("--records-db holds a password: keep it in the password file (~/.pgpass) or a service file, "
                   "never in the job");
  std::string error;
  // The firmware, the OSD files and a records path are all named relative to this folder, the same
  // one CheckAndSave later stores in the job.
  const std::string folder = FolderOf(args.out);
  JobFile job;
  // Without --name the job is called after its file, less the extension: jobs/line3.qxjob gives
  // line3.
  job.name = args.name.empty() ? Utf8Path(NativePath(args.out).stem()) : args.name;
  job.version = args.version;
  job.firmwareVersionMarker = !args.noVersionMarker;
  job.options = args.options;
  // An index left open is fixed to 0 here, which ShowText prints as crc8, so that the job states
  // its checksum instead of leaving it to whoever burns it.
  if (!job.options.crcIndex) job.options.crcIndex = 0;
  job.ports = args.ports;
  job.database = args.database;
  // An empty result means the file could not be described, and error then holds the reason. The
  // same pattern serves the OSD files below.
  auto firmware = DescribeJobFile(args.firmware, folder, error);
  if (!firmware) return Refused(error);
  job.firmware = *firmware;
  if (given == 3) {
    // The set is built aside and assigned once all three files are described, so job.osd is either
    // complete or absent. Index i ties a file to its address, and ShowText relies on the same
    // order of color, cmd, font.
    std::array<JobOsdFile, 3> osd;
    for (std::size_t i = 0; i < osd.size(); ++i) {
      auto ref = DescribeJobFile(args.osd.files[i], folder, error);
      if (!ref) return Refused(error);
      osd[i] = {*ref, args.osd.addresses[i]};
    }
    job.osd = osd;
  }
  // A bare name is the journal's name in the job's folder; a path must lead there.
  const bool bareName = NativePath(args.records).filename() == NativePath(args.records);
  // A path equal to its own filename is bare: run.jsonl is kept as it is, while logs/run.jsonl
  // goes through JobRelativeName. An empty option also equals its own filename, so it stays empty
  // and means no journal.
  job.records = bareName ? args.records : JobRelativeName(args.records, folder, error);
  // A bare name that was given cannot be empty here, so this catches a path that JobRelativeName
  // turned down, with its reason in error.
  if (!args.records.empty() && job.records.empty()) return Refused(error);
  return CheckAndSave(job, args.out);
}

// A job that does not load and a job whose files differ both end with kExitFailed. Problems go to
// stderr, and the line on stdout appears when every file matched.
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
  std::cout << TerminalText(path) << ": job \"" << TerminalText(job->name) << "\", every file matches\n";
  return kExitOk;
}

// Gives a file as one phrase, such as fw.hex, 4096 bytes, SHA-256 and the digest. It is not
// escaped here; ShowLine does that for the whole value.
std::string RefText(const JobFileRef& ref) {
  return ref.file + ", " + std::to_string(ref.length) + " bytes, SHA-256 " + ref.sha256;
}

// Every value is the job's own text, shown so that it cannot steer the terminal.
void ShowLine(const std::string& label, const std::string& value) {
  // The plus binds tighter than the shift, so the colon is part of the padded text. The longest
  // label, job SHA-256, takes 12 characters with its colon, which leaves one space in the 13; a
  // longer label needs a wider column.
  std::cout << std::left << std::setw(13) << label + ":" << TerminalText(value) << "\n";
}

// Prints a loaded job for people. Optional parts are either left out, like the version and OSD
// lines, or named as none or any, so that an absent limit is visible.
void ShowText(const JobFile& job) {
  constexpr std::array<const char*, 3> kOsd = {"osd color", "osd cmd", "osd font"};
  ShowLine("name", job.name);
  if (!job.version.empty()) ShowLine("version", job.version);
  ShowLine("job SHA-256", job.sha256);
  ShowLine("firmware", RefText(job.firmware) + (job.firmwareVersionMarker ? "" : ", no version marker"));
  ShowLine("memory", JobMemoryText(job.options));
  // An index that is not set reads as 0, the same default RunCreate stores, and so shows as crc8.
  ShowLine("crc", job.options.crcIndex.value_or(0) == 1 ? "crc32" : "crc8");
  ShowLine("area", job.options.backup ? "backup" : "main");
  if (job.osd)
    for (std::size_t i = 0; i < kOsd.size(); ++i)
      ShowLine(kOsd[i], RefText((*job.osd)[i].ref) + ", at " + (*job.osd)[i].address);
  // The separator goes in front of each port but the first, so two ports read as A, B. An empty
  // list puts no limit on the location and is shown as any.
  std::string ports;
  for (const auto& port : job.ports) ports += (ports.empty() ? "" : ", ") + port;
  ShowLine("ports", ports.empty() ? "any" : ports);
  ShowLine("records", job.records.empty() ? "none" : JobRecordsPath(job) + " (unless the station is given --records)");
  // The label is shown instead of the database text itself, as RunShow does for JSON.
  ShowLine("database", job.database.empty() ? "none" : RecordsDbLabel(job.database));
}

// Loads the job the same way as RunCheck but does not compare its files, so a job can be shown
// while its firmware is absent or changed.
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
  // The job's own text is parsed again, so the JSON has the keys of the file. The ordered type
  // keeps their order and puts the two added keys at the end.
  auto object = nlohmann::ordered_json::parse(JobText(*job));
  // The key is tested first because operator[] would add it to a job that names no database.
  if (object.contains("database")) object["database"] = RecordsDbLabel(job->database);
  object["job_file"] = path;
  object["job_sha256"] = job->sha256;
  // An indent of -1 keeps the object on one line, and the replace handler substitutes bytes that
  // are not UTF-8 where dump would otherwise throw.
  std::cout << object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
  return kExitOk;
}

// Parsing happens after this function has returned, and the parser holds references to the bound
// variables. They therefore live in shared pointers, which the returned function copies and so
// keeps alive until the command runs.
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
  // With allow_extra_args(false) each --port takes one value. A vector option would otherwise go
  // on taking words, and OUT written after it would be lost as another port.
  creating
      ->add_option("--port", create->ports,
                   "serve only boards at this location (Port_#0003.Hub_#0001) or slot (\"hub 1 port 3\"); repeatable")
      ->type_name("LOCATION")
      ->allow_extra_args(false)
      ->check(PortNameProblem);
  creating->add_option("--name", create->name, "the job's name (the file's name unless given)")->type_name("TEXT");
  creating->add_option("--job-version", create->version, "the job's own version (a text), carried by its records as job_version")->type_name("TEXT");
  creating->add_flag("--no-version-marker", create->noVersionMarker,
                     "the firmware has no version marker (otherwise such a file is refused as the wrong one)");
  creating
      ->add_option("--records", create->records,
                   "the records journal, a file in the job's folder, that a station given no --records appends to")
      ->type_name("FILE");
  creating
      ->add_option("--records-db", create->database,
                   "the records database the station sends to (without a password: keep it in ~/.pgpass)")
      ->type_name("URL");
  creating->add_flag("--force", create->force, "replace a job file already at OUT");

  // check and show share this path. That works because exactly one subcommand is accepted, so only
  // one of them fills it.
  auto path = std::make_shared<std::string>();
  auto json = std::make_shared<bool>(false);
  CLI::App* checking = command.add_subcommand("check", "check that every file the job names matches its SHA-256");
  checking->add_option("FILE", *path, "the job file")->required();
  CLI::App* showing = command.add_subcommand("show", "print what the job fixes");
  showing->add_option("FILE", *path, "the job file")->required();
  showing->add_flag("--json", *json, "print one JSON object");

  auto install = std::make_shared<JobInstallArgs>();
  CLI::App* installing = command.add_subcommand(
      "install", "check a job and install it with its files for a station service (root): " +
                     std::string(kInstalledJobsFolder) + "/STATION/" + kInstalledJobName);
  installing->add_option("FILE", install->job, "the job file")->required();
  installing->add_option("--station", install->station, "the station's name, as in qxprog-station@STATION")
      ->type_name("STATION")
      ->required();
  installing->add_option("--folder", install->folder, "install into FOLDER/STATION instead")
      ->type_name("FOLDER")
      ->capture_default_str();

  // The capture by value copies the shared pointers and the plain subcommand pointers. parsed()
  // tells which subcommand was used; require_subcommand(1) leaves no case for the last return,
  // which completes the function.
  return [=](const GlobalOptions&) {
    if (installing->parsed()) return InstallJob(*install);
    if (creating->parsed()) return RunCreate(*create);
    if (checking->parsed()) return RunCheck(*path);
    if (showing->parsed()) return RunShow(*path, *json);
    return kExitUsage;
  };
}

// The constant exists for the side effect of its initialiser, which registers the command during
// static initialisation.
const bool kRegistered =
    RegisterCommand({"job", "write, check or show a job file (.qxjob), which fixes what a station burns", DefineJob});

}  // namespace
}  // namespace qx::cli
