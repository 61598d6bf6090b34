#pragma once
// qxprog's commands: each lives in a file of its own, declares its arguments
// on its own subcommand and registers itself.
#include <functional>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace qx::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

class TraceFile;

struct GlobalOptions {
  std::vector<std::string> emulate;  // board descriptions; empty: real USB
  std::string trace;                 // trace file; empty: none
  TraceFile* traceFile = nullptr;    // the open trace of `trace` while a command runs
  std::string device;                // board selector; empty: the first board
  std::vector<std::string> devices;  // every --device given (many only with --all)
  double waitSeconds = 0;            // wait this long for a board to appear
  std::string language;              // --lang: the message texts' language; empty: the system's
};

// Runs a command with the values its definition bound.
using CommandRun = std::function<int(const GlobalOptions&)>;

struct CommandInfo {
  const char* name;
  const char* summary;  // one line: what it does
  // Declares the command's arguments and options; returns what runs it.
  CommandRun (*define)(CLI::App& command);
};

// Called from a static initialiser in each command's file.
bool RegisterCommand(const CommandInfo& info);
const std::vector<CommandInfo>& Commands();

// For what only the command can judge once its arguments are parsed: prints
// "qxprog: <message>" and where to find the usage; returns kExitUsage.
int UsageError(const std::string& command, const std::string& message);

}  // namespace qx::cli
