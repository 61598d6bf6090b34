#pragma once
// qxprog's commands: each lives in a file of its own and registers itself.
#include <optional>
#include <string>
#include <vector>

namespace qx::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

struct GlobalOptions {
  std::vector<std::string> emulate;  // board descriptions; empty: real USB
  std::string trace;                 // trace file; empty: none
  std::string device;                // board selector; empty: the first board
  std::optional<double> waitSeconds; // wait this long for a board to appear
};

struct CommandContext {
  GlobalOptions global;
  std::vector<std::string> args;  // what follows the command name
};

struct CommandInfo {
  const char* name;
  const char* usage;    // one line: arguments and options
  const char* summary;  // one line: what it does
  int (*run)(CommandContext&);
};

// Called from a static initialiser in each command's file.
bool RegisterCommand(const CommandInfo& info);
const std::vector<CommandInfo>& Commands();

// Prints "qxprog: <message>" and the command's usage to standard error; returns kExitUsage.
int UsageError(const CommandInfo& info, const std::string& message);

}  // namespace qx::cli
