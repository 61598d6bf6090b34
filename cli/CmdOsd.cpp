// qxprog osd: loads the colour, command and font files and burns the three
// OSD regions as the OSD page's Burn button does.
#include <algorithm>
#include <array>
#include <cctype>

#include "cli/Session.h"
#include "cli/TerminalOsdView.h"
#include "osd/CUpdateOSD.h"

namespace qx::cli {
namespace {

int RunOsd(CommandContext& context);
const CommandInfo kOsd{"osd",
                       "--color FILE --cmd FILE --font FILE [--color-addr HEX] [--cmd-addr HEX] [--font-addr HEX]",
                       "burn the OSD colour table, command table and font (addresses default to 54000, 60000, 68000)",
                       RunOsd};
const bool kRegistered = RegisterCommand(kOsd);

constexpr std::array<OsdRegion, 3> kRegions = {OsdRegion::Color, OsdRegion::Cmd, OsdRegion::Font};
constexpr std::array<const char*, 3> kFileOptions = {"--color", "--cmd", "--font"};
constexpr std::array<const char*, 3> kAddressOptions = {"--color-addr", "--cmd-addr", "--font-addr"};

struct OsdArgs {
  std::array<std::string, 3> files;
  std::array<std::string, 3> addresses{"54000", "60000", "68000"};
};

// A 24-bit address typed as on the page: hexadecimal digits, no prefix.
bool IsAddressText(const std::string& text) {
  return !text.empty() && text.size() <= 6 &&
         std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

// Empty on success, else what is wrong with the arguments.
std::string ParseOsdArgs(const std::vector<std::string>& args, OsdArgs& parsed) {
  std::array<bool, 3> fileGiven{};
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& option = args[i];
    const auto file = std::find(kFileOptions.begin(), kFileOptions.end(), option);
    const auto address = std::find(kAddressOptions.begin(), kAddressOptions.end(), option);
    if (file == kFileOptions.end() && address == kAddressOptions.end()) return "unexpected argument \"" + option + "\"";
    if (i + 1 >= args.size()) return option + " needs a value";
    const std::string& value = args[++i];
    if (file != kFileOptions.end()) {
      const auto index = static_cast<std::size_t>(file - kFileOptions.begin());
      parsed.files[index] = value;
      fileGiven[index] = true;
    } else {
      if (!IsAddressText(value)) return option + " needs 1 to 6 hexadecimal digits without prefix, got \"" + value + "\"";
      parsed.addresses[static_cast<std::size_t>(address - kAddressOptions.begin())] = value;
    }
  }
  for (std::size_t i = 0; i < kFileOptions.size(); ++i)
    if (!fileGiven[i]) return std::string(kFileOptions[i]) + " FILE is required";
  return {};
}

int RunOsd(CommandContext& context) {
  OsdArgs args;
  if (const std::string error = ParseOsdArgs(context.args, args); !error.empty()) return UsageError(kOsd, error);
  auto session = Session::Create(context.global);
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

}  // namespace
}  // namespace qx::cli
