// qxprog inspect: what the firmware page makes of a file, and the checksum the
// burn would write for it.
#include <cstdio>
#include <optional>

#include "cli/Command.h"
#include "cli/OfflinePage.h"
#include "cli/OptionValues.h"
#include "image/MemorySizes.h"

namespace qx::cli {
namespace {

int RunInspect(CommandContext& context);
const CommandInfo kInspect{"inspect", "FILE [--mem 24K|32K|36K|54K|64K|64K+192K] [--crc crc8|crc32] [--json]",
                           "load a firmware file as the firmware page does and show its checksum", RunInspect};
const bool kRegistered = RegisterCommand(kInspect);

struct InspectOptions {
  std::string file;
  int memIndex = kDefaultMemSizeIndex;
  int crcType = 0;
  bool json = false;
};

// Returns an error text, empty when the arguments are good.
std::string ParseArguments(const std::vector<std::string>& args, InspectOptions& options) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--json") {
      options.json = true;
    } else if (arg == "--mem" || arg == "--crc") {
      if (i + 1 >= args.size()) return arg + " needs a value";
      const std::string& value = args[++i];
      if (arg == "--mem") {
        const auto index = MemIndexFromLabel(value);
        if (!index) return "unknown memory size \"" + value + "\"";
        options.memIndex = *index;
      } else if (const auto crc = CrcIndexFromName(value)) {
        options.crcType = *crc;
      } else {
        return "unknown CRC type \"" + value + "\"";
      }
    } else if (arg.size() > 1 && arg[0] == '-') {
      return "unknown option \"" + arg + "\"";
    } else if (options.file.empty()) {
      options.file = arg;
    } else {
      return "unexpected argument \"" + arg + "\"";
    }
  }
  return options.file.empty() ? "missing FILE" : "";
}

void PrintPlain(const InspectOptions& options, CFWUpdate& page, const std::string& version) {
  std::printf("file:          %s\n", options.file.c_str());
  std::printf("length:        %d bytes (0x%X), pad remainder %d\n", page.m_nImageLen, page.m_nImageLen,
              page.m_nPadRemainder);
  std::printf("version:       %s%s\n", version.empty() ? "(none)" : version.c_str(),
              page.m_bVerMarker ? " (marker)" : "");
  std::printf("memory size:   %s (%d bytes)\n", kMemorySizes[static_cast<std::size_t>(options.memIndex)].label,
              page.m_nMemSize);
  if (page.m_nCrcType == 1)
    std::printf("crc32:         0x%08X\n", page.m_dwCrc32);
  else
    std::printf("crc8:          0x%02X\n", page.m_byCrc8);
}

void PrintJson(CFWUpdate& page, const std::string& version) {
  // The version holds only hex digits and spaces: nothing to escape.
  std::printf(
      "{\"length\":%d,\"pad_remainder\":%d,\"version\":\"%s\",\"version_marker\":%s,\"mem_size\":%d,"
      "\"crc_type\":\"%s\",\"crc\":%u}\n",
      page.m_nImageLen, page.m_nPadRemainder, version.c_str(), page.m_bVerMarker ? "true" : "false", page.m_nMemSize,
      page.m_nCrcType == 1 ? "crc32" : "crc8", page.m_nCrcType == 1 ? page.m_dwCrc32 : unsigned{page.m_byCrc8});
}

int RunInspect(CommandContext& context) {
  InspectOptions options;
  if (const auto error = ParseArguments(context.args, options); !error.empty()) return UsageError(kInspect, error);
  OfflinePage offline;
  CFWUpdate& page = offline.Page();
  page.OnCbnSelchangeMemSize(options.memIndex, kMemorySizes[static_cast<std::size_t>(options.memIndex)].label);
  page.OnCbnSelchangeCrc(options.crcType);
  if (!offline.Load(options.file)) return kExitFailed;
  const bool fits = page.CheckImageFit(page.m_pImage->data(), page.m_nImageLen);
  if (!offline.ReportBoxes() || !fits) return kExitFailed;
  if (options.json)
    PrintJson(page, offline.Version());
  else
    PrintPlain(options, page, offline.Version());
  return kExitOk;
}

}  // namespace
}  // namespace qx::cli
