/*
 * Turns the --mem and --crc texts into indices, a memory size's index being its position in
 * kMemorySizes. The option callbacks keep a reference to the caller's index, so that variable must
 * outlive the parse.
 */
#include "cli/OptionValues.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <vector>

#include "image/MemorySizes.h"

namespace qx::cli {

std::optional<int> MemIndexFromLabel(std::string label) {
  // "24k" becomes "24K" before the exact compare; the unsigned char keeps negative values from
  // toupper.
  std::transform(label.begin(), label.end(), label.begin(), [](unsigned char c) { return std::toupper(c); });
  for (std::size_t i = 0; i < kMemorySizes.size(); ++i)
    if (label == kMemorySizes[i].label) return static_cast<int>(i);
  return std::nullopt;
}

std::optional<int> CrcIndexFromName(const std::string& name) {
  if (name == "crc8") return 0;
  if (name == "crc32") return 1;
  return std::nullopt;
}

CLI::Option* AddMemOption(CLI::App& command, std::optional<int>& index) {
  std::vector<std::string> labels;
  for (const auto& size : kMemorySizes) labels.emplace_back(size.label);
  return command
      .add_option_function<std::string>(
          "--mem", [&index](const std::string& label) { index = MemIndexFromLabel(label); },
          "the memory size; the chip's own when not given")
      ->type_name("SIZE")
      ->transform(CLI::IsMember(labels, CLI::ignore_case));
}

// Letter case counts here, unlike --mem: "CRC8" is refused, in step with the exact compare in
// CrcIndexFromName.
CLI::Option* AddCrcOption(CLI::App& command, std::optional<int>& index, const char* description) {
  return command
      .add_option_function<std::string>(
          "--crc", [&index](const std::string& name) { index = CrcIndexFromName(name); }, description)
      ->type_name("TYPE")
      ->check(CLI::IsMember({"crc8", "crc32"}));
}

}  // namespace qx::cli
