#pragma once
// burn --all, osd --all and station: a production job over many boards.
#include <optional>
#include <string>

#include "cli/Command.h"
#include "cli/OptionValues.h"

namespace CLI {
class App;
}
#include "production/BurnJob.h"
#include "production/Station.h"

namespace qx::cli {

struct ProductionArgs {
  std::string firmwareFile;  // empty: no firmware step
  FirmwareOptions options;
  std::optional<OsdFiles> osd;
  std::string records;  // empty: no records file
  std::string recordsDb;  // the records database's URL; empty: none
  bool json = false;
  bool all = false;      // every board present, or each one --device names
  bool station = false;  // burn boards as they arrive, until stopped
  StationOptions stationOptions;
};

int RunProduction(const ProductionArgs& args, const GlobalOptions& global);

// --records FILE and --json, on every command that burns boards in production.
void AddProductionOptions(CLI::App& command, ProductionArgs& args);
// --color/--cmd/--font FILE and their -addr options; `required` when the OSD burn is the command's whole work.
void AddOsdOptions(CLI::App& command, OsdFiles& files, bool required);

}  // namespace qx::cli
