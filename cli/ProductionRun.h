#pragma once
// burn --all, osd --all and station: a production job over many boards.
#include <optional>
#include <string>
#include <vector>

#include "cli/Command.h"
#include "cli/OptionValues.h"

namespace CLI {
class App;
}
#include "production/BurnJob.h"
#include "production/Station.h"

namespace qx::cli {

struct ProductionArgs {
  std::string jobFile;       // a job fixes what is burnt; the fields below it fixes stay empty
  std::string firmwareFile;  // empty: no firmware step
  FirmwareOptions options;
  std::optional<OsdFiles> osd;
  std::string records;  // empty: no records file
  std::string recordsDb;  // the records database's URL; empty: none
  std::string stationName;  // --name: the station's row in the line view
  bool json = false;
  bool all = false;      // every board present, or each one --device names
  bool station = false;  // burn boards as they arrive, until stopped
  StationOptions stationOptions;
};

int RunProduction(ProductionArgs args, const GlobalOptions& global);

// --records FILE and --json, on every command that burns boards in production.
void AddProductionOptions(CLI::App& command, ProductionArgs& args);
// --job FILE; with it, each option in `fixed` given too is a usage error.
void AddJobOption(CLI::App& command, ProductionArgs& args);
// The first of `fixed` (option names, or a positional's name) given beside --job; empty: none.
std::string OptionAgainstJob(const CLI::App& command, const std::vector<std::string>& fixed);
// --color/--cmd/--font FILE and their -addr options; `required` when the OSD burn is the command's whole work.
void AddOsdOptions(CLI::App& command, OsdFiles& files, bool required);

}  // namespace qx::cli
