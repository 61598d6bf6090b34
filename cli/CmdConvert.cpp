// qxprog convert: a firmware file of any format to the raw padded image the
// burn streams.
#include <CLI/CLI.hpp>
#include <filesystem>
#include <iostream>

#include "platform/AtomicWrite.h"
#include "cli/Command.h"
#include "cli/OfflinePage.h"
#include "image/FirmwareLoad.h"
#include "platform/FileAccess.h"

namespace qx::cli {
namespace {

// Sees through links and different spellings of one path. When the comparison fails, as it does
// for an OUT that does not exist yet, the answer is false and the conversion goes on.
bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ignored;
  return std::filesystem::equivalent(NativePath(a), NativePath(b), ignored);
}

int RunConvert(const std::string& file, const std::string& out) {
  // The plain comparison comes first because it also catches equal names when no such file exists,
  // where SameFile would say false.
  if (file == out || SameFile(file, out)) return UsageError("convert", "OUT is FILE itself; it is never overwritten");
  // The page's loader without the page: the data dump and version line are not wanted here.
  const auto load = LoadFirmwareFile(file);
  // A refusal may carry a detail, which names the file and is printed before the general message.
  if (load.outcome == FirmwareLoad::Outcome::kRefused) {
    if (!load.detail.empty()) std::cerr << "qxprog: " << file << ": " << load.detail << "\n";
    std::cerr << load.message << "\n";
    return kExitFailed;
  }
  if (load.outcome == FirmwareLoad::Outcome::kNotFirmware) {
    std::cerr << "qxprog: " << file << ": " << kNotFirmwareText << "\n";
    return kExitFailed;
  }
  const auto& image = load.image.bytes;
  std::string error;
  // OUT is touched only here, once the whole file has loaded, so a refused input leaves an
  // existing OUT as it was.
  if (!WriteFileAtomically(out, image, error)) {
    std::cerr << "qxprog: cannot write " << out << ": " << error << "\n";
    return kExitFailed;
  }
  std::cout << out << ": " << image.size() << " bytes\n";
  return kExitOk;
}

struct ConvertArgs {
  std::string file;
  std::string out;
};

CommandRun DefineConvert(CLI::App& command) {
  // CLI11 fills these fields during parsing, after this function has returned. The returned lambda
  // holds a share, which keeps the struct alive until the command runs.
  auto args = std::make_shared<ConvertArgs>();
  command.add_option("FILE", args->file, "the firmware file (.hex, .bin or .txt)")->required();
  command.add_option("OUT", args->out, "the raw image to write; replaced whole or not at all")->required();
  return [args](const GlobalOptions&) { return RunConvert(args->file, args->out); };
}

// Initialising this constant registers the command during static initialisation, before main runs.
const bool kRegistered = RegisterCommand(
    {"convert", "write the image loaded from FILE (hex, bin or txt) to OUT as raw bytes", DefineConvert});

}  // namespace
}  // namespace qx::cli
