/*
 * Turns the arguments and the job into the station's opening report, for a person or for a program
 * reading JSON. OptionsObject() settles the options once as JSON; the event embeds that object and
 * OptionsText() reads the same object back into words, so the two forms cannot disagree. The image
 * is measured through its copy but named by its source path. ReportStationStart() and
 * WarnAboutImage() print for themselves, while PortFilterNote() only returns its text and leaves
 * the printing to the caller.
 */
#include "cli/StationStart.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>

#include "common/TerminalText.h"
#include "image/MemorySizes.h"
#include "production/ImageFacts.h"
#include "usb/BoardLocation.h"

namespace qx::cli {
namespace {

// Only the text lines shorten a hash; the JSON event carries it whole.
constexpr std::size_t kShaShown = 16;

// An indent of -1 keeps the event on one line. The replace handler turns bytes that are not UTF-8,
// which a path may hold, into U+FFFD where dump() would otherwise throw. The flush lets a reader
// on a pipe see the event at once.
void PrintJson(const nlohmann::ordered_json& event) {
  std::cout << event.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << std::endl;
}

std::string AbsolutePath(const std::string& path) {
  std::error_code error;
  // The error_code overload reports a failure without throwing, and the path is then shown as it
  // was given. The file need not exist.
  const auto absolute = std::filesystem::absolute(path, error);
  return error ? path : absolute.string();
}

// What the boards receive: the job's settings when a job runs, else the options given.
nlohmann::ordered_json OptionsObject(const ProductionArgs& args, const BurnJob& job) {
  // An unset index becomes -1 and fails the range check just as one past the table does, so either
  // gives a null "mem", which OptionsText() words as "from each chip".
  const int mem = job.options.memIndex.value_or(-1);
  const bool knownMem = mem >= 0 && mem < static_cast<int>(kMemorySizes.size());
  nlohmann::ordered_json options = {
      {"mem", knownMem ? nlohmann::ordered_json(kMemorySizes[static_cast<std::size_t>(mem)].label) : nullptr},
      {"crc", job.options.crcIndex.value_or(0) == 1 ? "crc32" : "crc8"},
      {"area", job.options.backup ? "backup" : "main"},
      {"osd", nullptr},
      {"count", args.stationOptions.count ? nlohmann::ordered_json(*args.stationOptions.count) : nullptr}};
  if (job.osd) {
    // A job burns private copies; its own files are what the operator knows.
    std::array<std::string, 3> files = job.osd->files;
    // Without osdData the names in job.osd are reported as they are, not made absolute.
    if (job.osdData)
      for (std::size_t i = 0; i < files.size(); ++i) files[i] = AbsolutePath(job.osdData->sources[i]);
    options["osd"] = {{"files", files}, {"addresses", job.osd->addresses}};
  }
  return options;
}

// Null without a job file, so the event still has its "job" key.
nlohmann::ordered_json JobObject(const ProductionArgs& args, const BurnJob& job) {
  if (args.jobFile.empty()) return nullptr;
  return {{"file", AbsolutePath(args.jobFile)},
          {"name", job.jobName},
          {"version", job.jobVersion},
          {"sha256", job.jobSha256}};
}

// With nothing set this gives "memory size from each chip, crc8, main area, no OSD". The keys must
// match those OptionsObject() writes: reading a missing key from a const JSON object is undefined
// behaviour.
std::string OptionsText(const nlohmann::ordered_json& options) {
  std::string text = "memory size " +
                     (options["mem"].is_null() ? std::string("from each chip") : options["mem"].get<std::string>()) +
                     ", " + options["crc"].get<std::string>() + ", " + options["area"].get<std::string>() + " area";
  if (options["osd"].is_null()) {
    text += ", no OSD";
  } else {
    // The two arrays run in parallel: file i is written at address i and shown as file@address.
    const auto& files = options["osd"]["files"];
    const auto& addresses = options["osd"]["addresses"];
    text += ", then OSD";
    for (std::size_t i = 0; i < files.size(); ++i)
      text += " " + files[i].get<std::string>() + "@" + addresses[i].get<std::string>();
  }
  if (!options["count"].is_null()) {
    const int count = options["count"].get<int>();
    text += ", ends after " + std::to_string(count) + (count == 1 ? " board" : " boards");
  }
  return text;
}

// A port that parses as a location is shown by its slot name, any other text as it was given. An
// empty list means no filter, hence "any".
std::string PortsText(const std::vector<std::string>& ports) {
  if (ports.empty()) return "any";
  std::string text;
  for (const auto& port : ports) {
    const auto location = ParsePortName(port);
    text += (text.empty() ? "" : ", ") + (location ? SlotName(*location) : port);
  }
  return text;
}

}  // namespace

void ReportStationStart(bool json, const ProductionArgs& args, const BurnJob& job) {
  nlohmann::ordered_json image = nullptr;
  std::string imageLine = "none";
  if (job.firmware) {
    // Reads the copy, so the lengths describe the copy even if the source file has changed since.
    const ImageFacts facts = ReadImageFacts(job.firmware->CopyPath());
    image = {{"file", AbsolutePath(job.firmware->SourcePath())},
             {"file_length", facts.fileLength},
             {"image_length", facts.imageLength},
             {"sha256", job.firmware->Sha256()}};
    imageLine = job.firmware->SourcePath() + " (" + LengthsText(facts) + ", SHA-256 " +
                job.firmware->Sha256().substr(0, kShaShown) + "...)";
  }
  const auto options = OptionsObject(args, job);
  const std::string records = args.records.empty() ? "" : AbsolutePath(args.records);
  if (json) {
    // Image, records and job are null when absent, and ports is an empty array without a filter,
    // so a reader finds the same keys in each station event.
    PrintJson({{"event", "station"},
               {"image", image},
               {"options", options},
               {"ports", args.stationOptions.ports},
               {"records", records.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(records)},
               {"state", "waiting for boards"},
               {"job", JobObject(args, job)}});
    return;
  }
  if (!args.jobFile.empty())
    std::cout << "station: job \"" << TerminalText(job.jobName) << "\""
              << (job.jobVersion.empty() ? "" : " version " + TerminalText(job.jobVersion)) << " (" << AbsolutePath(args.jobFile) << ", SHA-256 " << job.jobSha256.substr(0, kShaShown) << "...)\n";
  std::cout << "station: image " << imageLine << "\n"
            << "station: options " << OptionsText(options) << "\n"
            << "station: ports " << PortsText(args.stationOptions.ports) << "\n"
            << "station: records " << (records.empty() ? "none (no --records)" : records) << "\n"
            << "station: waiting for boards" << std::endl;
}

// The JSON warning goes to standard output among the other events, the plain one to standard
// error, apart from the station lines.
void WarnAboutImage(bool json, const BurnJob& job) {
  if (!job.firmware) return;
  const std::string warning = ImageWarning(job.firmware->SourcePath(), ReadImageFacts(job.firmware->CopyPath()));
  if (warning.empty()) return;
  if (json)
    PrintJson({{"event", "warning"}, {"text", warning}});
  else
    std::cerr << "qxprog: warning: " << warning << std::endl;
}

std::string PortFilterNote(const std::vector<std::string>& ports, const std::vector<BoardIdentity>& present) {
  if (ports.empty()) return {};
  // One board on one of the ports is enough: with two ports given and a board on just one of them
  // there is no note. With no boards at all nothing can match, and the note says "present: none".
  const bool any = std::any_of(present.begin(), present.end(), [&](const BoardIdentity& board) {
    return std::any_of(ports.begin(), ports.end(), [&](const std::string& port) { return SamePlace(port, board.location); });
  });
  if (any) return {};
  std::string where;
  for (const auto& board : present) where += (where.empty() ? "" : ", ") + SlotName(board.location);
  return "--port " + PortsText(ports) + " matches no present board (present: " + (where.empty() ? "none" : where) +
         "); waiting for one to be plugged in";
}

}  // namespace qx::cli
