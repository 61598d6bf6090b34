// qxprog osd: loads the colour, command and font files and burns the three
// OSD regions as the OSD page's Burn button does.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <cctype>

#include "cli/Session.h"
#include "cli/TerminalOsdView.h"
#include "osd/CUpdateOSD.h"

namespace qx::cli {
namespace {

constexpr std::array<OsdRegion, 3> kRegions = {OsdRegion::Color, OsdRegion::Cmd, OsdRegion::Font};

struct OsdArgs {
  std::array<std::string, 3> files;
  std::array<std::string, 3> addresses{"54000", "60000", "68000"};
};

// A 24-bit address typed as on the page: 5 or 6 hexadecimal digits, no prefix.
// The page reads shorter texts by a rule no script expects (1234 is 0x123434).
std::string CheckAddressText(const std::string& text) {
  const bool ok = (text.size() == 5 || text.size() == 6) &&
                  std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
  return ok ? "" : "needs 5 or 6 hexadecimal digits without prefix, got \"" + text + "\"";
}

int RunOsd(const OsdArgs& args, const GlobalOptions& global) {
  auto session = Session::Create(global);
  if (!session) return kExitFailed;

  TerminalOsdView view(args.addresses);
  CUpdateOSD page(session->Device(), view, session->Waits());
  for (std::size_t i = 0; i < kRegions.size(); ++i) page.OnBnClickedOpenFile(kRegions[i], args.files[i]);
  // A file that gave no data is reported by Burn itself; no board is needed for that.
  const bool allLoaded = std::none_of(kRegions.begin(), kRegions.end(), [&](OsdRegion r) { return page.Data(r).empty(); });
  if (allLoaded) {
    USB_DEVICE_DESCRIPTOR descriptor;
    if (!session->OpenBoard(descriptor)) return kExitFailed;
  }
  return page.OnBnClickedBurn() ? kExitOk : kExitFailed;
}

CommandRun DefineOsd(CLI::App& command) {
  auto args = std::make_shared<OsdArgs>();
  constexpr std::array<const char*, 3> kNames = {"color", "cmd", "font"};
  constexpr std::array<const char*, 3> kWhat = {"colour table", "command table", "font"};
  for (std::size_t i = 0; i < kRegions.size(); ++i)
    command.add_option(std::string("--") + kNames[i], args->files[i], std::string("the ") + kWhat[i] + " file")
        ->type_name("FILE")
        ->required();
  for (std::size_t i = 0; i < kRegions.size(); ++i)
    command
        .add_option(std::string("--") + kNames[i] + "-addr", args->addresses[i],
                    std::string("start address of the ") + kWhat[i] + " (hexadecimal, default " +
                        args->addresses[i] + ")")
        ->type_name("HEX")
        ->check(CheckAddressText);
  return [args](const GlobalOptions& global) { return RunOsd(*args, global); };
}

const bool kRegistered = RegisterCommand(
    {"osd", "burn the OSD colour table, command table and font (addresses default to 54000, 60000, 68000)", DefineOsd});

}  // namespace
}  // namespace qx::cli
