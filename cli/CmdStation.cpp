// qxprog station: the production line's unattended mode. Each board present
// or plugged in is burnt once (firmware, then the OSD regions when given) and
// counts as done until it is unplugged.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>

#include "cli/ProductionRun.h"
#include "usb/BoardLocation.h"

namespace qx::cli {
namespace {

// Seven digits long, which is where CheckCount takes its length limit from.
constexpr int kMostBoards = 1'000'000;

// Follows CLI11's convention for checks: an empty text accepts the value, anything else is the
// error shown. The length is tested before std::stoi, which would throw on a number too large for
// int. So "12" passes, "9999999" has seven digits but exceeds the limit, and "-1", "1e3" and an
// eight-digit number fail the digit test.
std::string CheckCount(const std::string& text) {
  const bool digits = !text.empty() && text.size() <= 7 &&
                      std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
  if (digits && std::stoi(text) >= 1 && std::stoi(text) <= kMostBoards) return {};
  return "expected a whole number of boards from 1 to " + std::to_string(kMostBoards) + ", got \"" + text + "\"";
}

// What a job fixes; none of these may stand beside --job.
const std::vector<std::string> kFixedByJob = {
    "FILE",        "--mem",       "--crc",            "--backup",         "--osd-color",     "--osd-cmd",
    "--osd-font",  "--osd-color-addr", "--osd-cmd-addr", "--osd-font-addr", "--port"};

// Takes the arguments by value, so adding the OSD files changes this run's copy and not the values
// bound to the parser. The contradiction with --job is reported before a missing file.
int RunStation(ProductionArgs args, const OsdFiles& osd, const CLI::App& command, const GlobalOptions& global) {
  if (const std::string fixed = OptionAgainstJob(command, kFixedByJob); !fixed.empty())
    return UsageError("station", fixed + " contradicts --job: the job fixes it");
  if (args.jobFile.empty() && args.firmwareFile.empty()) return UsageError("station", "FILE is required, or --job FILE");
  // Files are counted by non-empty name: 0 means firmware alone, 3 a full OSD set. With only
  // --osd-color and --osd-font the count is 2, which is refused.
  const auto given = std::count_if(osd.files.begin(), osd.files.end(), [](const std::string& f) { return !f.empty(); });
  if (given != 0 && given != 3) return UsageError("station", "--osd-color, --osd-cmd and --osd-font go together");
  if (given == 3) args.osd = osd;
  return RunProduction(args, global);
}

CommandRun DefineStation(CLI::App& command) {
  auto args = std::make_shared<ProductionArgs>();
  auto osd = std::make_shared<OsdFiles>();
  args->station = true;
  command.add_option("FILE", args->firmwareFile, "the firmware file (.hex, .bin or .txt); not with --job");
  AddJobOption(command, *args);
  AddMemOption(command, args->options.memIndex);
  AddCrcOption(command, args->options.crcIndex, "the checksum the burn writes (crc8 unless given)");
  command.add_flag("--backup", args->options.backup, "burn the backup area instead of the main one");
  AddOsdOptions(command, *osd, false);
  command.add_option("--count", args->stationOptions.count, "end after N boards (a whole number from 1)")
      ->type_name("N")
      ->check(CheckCount);
  // Each --port takes one value. Without that limit the list would also swallow the words after
  // it, so in --port "hub 1 port 3" firmware.hex the file would be read as a second location.
  command
      .add_option("--port", args->stationOptions.ports,
                  "burn only boards at this location, as qxprog list shows it (Port_#0003.Hub_#0001) "
                  "or as its slot (\"hub 1 port 3\"); repeatable")
      ->type_name("LOCATION")
      ->allow_extra_args(false)
      ->check(PortNameProblem);
  command.add_flag("--reburn", args->stationOptions.reburn,
                   "burn again a board whose serial number already passed the job in the records journal "
                   "(otherwise it is held and said so)");
  command.add_option("--name", args->stationName,
                     "the station's name in the line view (default: QX_STATION_NAME, else the host's name)")
      ->type_name("NAME");
  AddProductionOptions(command, *args);
  // The command is captured by reference because RunStation must see which options were given, not
  // just their values. That holds as long as the parser owning the subcommand outlives this
  // function object; CommandLine keeps both.
  return [args, osd, &command](const GlobalOptions& global) { return RunStation(*args, *osd, command, global); };
}

// Only the definition function is stored here; the options are declared later, when
// DefineCommandLine calls it.
const bool kRegistered = RegisterCommand(
    {"station", "burn each board as it is plugged in, once until it is unplugged; SIGINT or SIGTERM ends it",
     DefineStation});

}  // namespace
}  // namespace qx::cli
