// qxprog list: the boards present, as the device selector would show them.
#include <cstdio>
#include <iostream>

#include "cli/Session.h"

namespace qx::cli {
namespace {

int RunList(CommandContext& context);
const CommandInfo kList{"list", "[--json]",
                        "list the boards present: index, name, interface path, vendor, product, chip code, serial",
                        RunList};
const bool kRegistered = RegisterCommand(kList);

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string Hex4(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", value & 0xFFFF);
  return text;
}

void PrintJson(const std::vector<BoardListing>& boards) {
  std::cout << "[";
  for (const auto& b : boards) {
    std::cout << (b.index ? ",\n " : "\n ") << "{\"index\": " << b.index << ", \"name\": " << JsonString(b.name)
              << ", \"path\": " << JsonString(b.path) << ", \"vendor\": \"" << Hex4(b.descriptor.idVendor)
              << "\", \"product\": \"" << Hex4(b.descriptor.idProduct) << "\", \"chip_code\": \""
              << Hex4(b.descriptor.bcdDevice) << "\", \"serial\": " << JsonString(b.serial) << "}";
  }
  std::cout << (boards.empty() ? "]\n" : "\n]\n");
}

void PrintTable(const std::vector<BoardListing>& boards) {
  if (boards.empty()) {
    std::cout << "USB BB device not found!\n";
    return;
  }
  std::cout << "index  name  path  vendor  product  chip code  serial\n";
  for (const auto& b : boards)
    std::cout << b.index << "  " << b.name << "  " << b.path << "  " << Hex4(b.descriptor.idVendor) << "  "
              << Hex4(b.descriptor.idProduct) << "  " << Hex4(b.descriptor.bcdDevice) << "  "
              << (b.serial.empty() ? "-" : b.serial) << "\n";
}

int RunList(CommandContext& context) {
  bool json = false;
  for (const auto& arg : context.args) {
    if (arg != "--json") return UsageError(kList, "unexpected argument \"" + arg + "\"");
    json = true;
  }
  auto session = Session::Create(context.global);
  if (!session) return kExitFailed;
  std::optional<int> index;
  std::string error;
  const auto boards = session->FindBoards(index, error);
  if (json)
    PrintJson(boards);
  else
    PrintTable(boards);
  if (const auto hint = session->PermissionProblem(); !hint.empty()) std::cerr << "qxprog: " << hint << "\n";
  return kExitOk;
}

}  // namespace
}  // namespace qx::cli
