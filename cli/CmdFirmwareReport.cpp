// qxprog inspect: what the firmware page makes of a file, and the checksum the
// burn would write for it.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>

#include "cli/Command.h"
#include "cli/OfflinePage.h"
#include "cli/OptionValues.h"
#include "image/MemorySizes.h"

namespace qx::cli {
namespace {

// An empty index means that the option was not given. RunInspect then puts in the default.
struct InspectArgs {
  std::string file;
  std::optional<int> memIndex;
  std::optional<int> crcIndex;
  bool json = false;
};

// memIndex is used unchecked as a row of kMemorySizes, so it must be a valid index. The other
// figures are read from the page, which must have loaded and checked the image first.
void PrintPlain(const std::string& file, int memIndex, CFWUpdate& page, const std::string& version) {
  std::printf("file:          %s\n", file.c_str());
  std::printf("length:        %d bytes (0x%X), pad remainder %d\n", page.m_nImageLen, page.m_nImageLen,
              page.m_nPadRemainder);
  std::printf("version:       %s%s\n", version.empty() ? "(none)" : version.c_str(),
              page.m_bVerMarker ? " (marker)" : "");
  std::printf("memory size:   %s (%d bytes)\n", kMemorySizes[static_cast<std::size_t>(memIndex)].label,
              page.m_nMemSize);
  // Type 1 selects the CRC32, and any other value prints the CRC8. PrintJson uses the same test,
  // so the two must change together.
  if (page.m_nCrcType == 1)
    std::printf("crc32:         0x%08X\n", page.m_dwCrc32);
  else
    std::printf("crc8:          0x%02X\n", page.m_byCrc8);
}

void PrintJson(CFWUpdate& page, const std::string& version) {
  const bool crc32 = page.m_nCrcType == 1;
  // The ordered type keeps the keys in the order written here. The checksum is a JSON number, so a
  // CRC8 of 0x5C appears as 92, and widening the byte to unsigned gives both choices one type.
  const nlohmann::ordered_json report = {{"length", page.m_nImageLen},
                                         {"pad_remainder", page.m_nPadRemainder},
                                         {"version", version},
                                         {"version_marker", page.m_bVerMarker != 0},
                                         {"mem_size", page.m_nMemSize},
                                         {"crc_type", crc32 ? "crc32" : "crc8"},
                                         {"crc", crc32 ? page.m_dwCrc32 : unsigned{page.m_byCrc8}}};
  std::cout << report.dump() << "\n";
}

// Drives an offline page as a user would: choose the memory size and checksum, open the file, then
// check it. The selections come before the load, so the page already holds them when the image
// arrives.
int RunInspect(const InspectArgs& args) {
  const int memIndex = args.memIndex.value_or(kDefaultMemSizeIndex);
  OfflinePage offline;
  CFWUpdate& page = offline.Page();
  page.OnCbnSelchangeMemSize(memIndex, kMemorySizes[static_cast<std::size_t>(memIndex)].label);
  page.OnCbnSelchangeCrc(args.crcIndex.value_or(0));
  if (!offline.Load(args.file)) return kExitFailed;
  // The burn's own checks, so that an image the burn refuses is refused here too.
  const bool fits = page.CheckLoadedImage();
  // ReportBoxes comes after the check, so it can report what the check raised too. It stands first
  // in the condition because the test would otherwise skip it whenever the image does not fit.
  if (!offline.ReportBoxes() || !fits) return kExitFailed;
  // Standard output gets a report only once every check has passed, so a script reading the JSON
  // never sees one for a refused image.
  if (args.json)
    PrintJson(page, offline.Version());
  else
    PrintPlain(args.file, memIndex, page, offline.Version());
  return kExitOk;
}

CommandRun DefineInspect(CLI::App& command) {
  // Shared with the returned lambda, because the options write into it after this function has
  // returned.
  auto args = std::make_shared<InspectArgs>();
  command.add_option("FILE", args->file, "the firmware file (.hex, .bin or .txt)")->required();
  // Replaces the description set by AddMemOption, since here the size is only checked against and
  // defaults to a fixed one with no chip to follow.
  AddMemOption(command, args->memIndex)->description("the memory size to check the image against (32K unless given)");
  AddCrcOption(command, args->crcIndex, "the checksum to compute (crc8 unless given)");
  command.add_flag("--json", args->json, "print the report as one JSON object");
  return [args](const GlobalOptions&) { return RunInspect(*args); };
}

const bool kRegistered = RegisterCommand(
    {"inspect", "load a firmware file as the firmware page does and show its checksum", DefineInspect});

}  // namespace
}  // namespace qx::cli
