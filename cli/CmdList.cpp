// qxprog list: the boards present, as the device selector would show them.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>

#include "cli/Session.h"
#include "usb/BoardLocation.h"

namespace qx::cli {
namespace {

// The mask limits the value to four digits, so the text and its ending zero take 5 of the 8 bytes.
// Leading zeros are kept: 0x1A gives 001A.
std::string Hex4(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", value & 0xFFFF);
  return text;
}

// Without boards this prints an empty array, so a program reading it gets valid JSON in that case
// too. The ids are texts of four hex digits, as in the table, and an empty location gives an empty
// slot.
void PrintJson(const std::vector<BoardListing>& boards) {
  auto list = nlohmann::ordered_json::array();
  for (const auto& b : boards)
    list.push_back({{"index", b.index},
                    {"name", b.name},
                    {"path", b.path},
                    {"vendor", Hex4(b.descriptor.idVendor)},
                    {"product", Hex4(b.descriptor.idProduct)},
                    {"chip_code", Hex4(b.descriptor.bcdDevice)},
                    {"serial", b.serial},
                    {"location", b.location},
                    {"slot", b.location.empty() ? "" : SlotName(b.location)}});
  // Names may hold bytes that are not UTF-8; they are replaced, not fatal.
  std::cout << list.dump(1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
}

// Columns are parted by two spaces and not padded to a width. An empty serial or location is shown
// as a dash, so that a row keeps its number of columns.
void PrintTable(const std::vector<BoardListing>& boards) {
  if (boards.empty()) {
    std::cout << "USB BB device not found!\n";
    return;
  }
  std::cout << "index  name  path  vendor  product  chip code  serial  location\n";
  for (const auto& b : boards)
    std::cout << b.index << "  " << b.name << "  " << b.path << "  " << Hex4(b.descriptor.idVendor) << "  "
              << Hex4(b.descriptor.idProduct) << "  " << Hex4(b.descriptor.bcdDevice) << "  "
              << (b.serial.empty() ? "-" : b.serial) << "  "
              << (b.location.empty() ? "-" : b.location + " (" + SlotName(b.location) + ")") << "\n";
}

int RunList(bool json, const GlobalOptions& global) {
  auto session = Session::Create(global);
  if (!session) return kExitFailed;
  std::optional<int> index;
  std::string error;
  const auto boards = session->FindBoards(index, error);
  if (json)
    PrintJson(boards);
  else
    PrintTable(boards);
  // The hint goes to stderr so that the JSON on stdout stays readable by a program.
  if (const auto hint = session->PermissionProblem(); !hint.empty()) std::cerr << "qxprog: " << hint << "\n";
  // Finding no board is an answer and not a failure, so a script has to look at the list itself;
  // the exit code does not tell.
  return kExitOk;
}

CommandRun DefineList(CLI::App& command) {
  // Shared with the returned function because the parser sets the flag after DefineList has
  // returned.
  auto json = std::make_shared<bool>(false);
  command.add_flag("--json", *json, "print the boards as a JSON array");
  return [json](const GlobalOptions& global) { return RunList(*json, global); };
}

const bool kRegistered = RegisterCommand(
    {"list", "list the boards present: index, name, interface path, vendor, product, chip code, serial, location", DefineList});

}  // namespace
}  // namespace qx::cli
