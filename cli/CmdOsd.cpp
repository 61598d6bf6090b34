// qxprog osd: loads the colour, command and font files and burns the three
// OSD regions as the OSD page's Burn button does, on one board or many.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>

#include "cli/ProductionRun.h"
#include "cli/Session.h"
#include "cli/TerminalOsdView.h"
#include "osd/CUpdateOSD.h"

namespace qx::cli {
namespace {

constexpr std::array<OsdRegion, 3> kRegions = {OsdRegion::Color, OsdRegion::Cmd, OsdRegion::Font};

int RunOsd(const ProductionArgs& args, const GlobalOptions& global) {
  if (args.all || !args.records.empty() || !args.recordsDb.empty() || args.json) return RunProduction(args, global);
  auto session = Session::Create(global);
  if (!session) return kExitFailed;

  const OsdFiles& osd = *args.osd;
  TerminalOsdView view(osd.addresses);
  CUpdateOSD page(session->Device(), view, session->Waits());
  for (std::size_t i = 0; i < kRegions.size(); ++i) page.OnBnClickedOpenFile(kRegions[i], osd.files[i]);
  // A file that gave no data is reported by Burn itself; no board is needed for that.
  const bool allLoaded = std::none_of(kRegions.begin(), kRegions.end(), [&](OsdRegion r) { return page.Data(r).empty(); });
  if (allLoaded) {
    USB_DEVICE_DESCRIPTOR descriptor;
    if (!session->OpenBoard(descriptor)) return kExitFailed;
  }
  return page.OnBnClickedBurn() ? kExitOk : kExitFailed;
}

CommandRun DefineOsd(CLI::App& command) {
  auto args = std::make_shared<ProductionArgs>();
  args->osd.emplace();
  AddOsdOptions(command, *args->osd, true);
  AddProductionOptions(command, *args);
  command.add_flag("--all", args->all, "burn every board present (or each one --device names) in parallel");
  return [args](const GlobalOptions& global) { return RunOsd(*args, global); };
}

const bool kRegistered = RegisterCommand(
    {"osd", "burn the OSD colour table, command table and font (addresses default to 54000, 60000, 68000)", DefineOsd});

}  // namespace
}  // namespace qx::cli
