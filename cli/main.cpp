// qxprog: the programmer for scripts and production lines.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "cli/Command.h"

namespace qx::cli {
namespace {

std::vector<CommandInfo>& Registry() {
  static std::vector<CommandInfo> commands;
  return commands;
}

void PrintHelp(std::ostream& out) {
  out << "usage: qxprog [--emulate SPEC]... [--trace FILE] [--device SEL] [--wait SECONDS] COMMAND [ARGS]\n\n"
         "Global options:\n"
         "  --emulate SPEC   use an emulated board instead of USB (repeatable), e.g.\n"
         "                   pid=2404,bcd=021f,version=0102030405[,serial=S][,fail-after=N][,stall=NAME][,corrupt=ADDR]\n"
         "  --trace FILE     record every control transfer and protocol wait to FILE\n"
         "  --device SEL     the board to use: list index, interface path, serial number or display name\n"
         "  --wait SECONDS   wait up to SECONDS for a board to appear\n\n"
         "Commands:\n";
  for (const auto& c : Registry()) {
    std::string head = std::string("  ") + c.name + " " + c.usage;
    out << head << "\n      " << c.summary << "\n";
  }
}

// Global options may stand before or after the command name.
bool TakeGlobalOption(const std::vector<std::string>& argv, std::size_t& i, GlobalOptions& g, std::string& error) {
  const std::string& arg = argv[i];
  auto value = [&]() -> const std::string* {
    if (i + 1 >= argv.size()) {
      error = arg + " needs a value";
      return nullptr;
    }
    return &argv[++i];
  };
  if (arg == "--emulate") {
    if (auto v = value()) g.emulate.push_back(*v);
  } else if (arg == "--trace") {
    if (auto v = value()) g.trace = *v;
  } else if (arg == "--device") {
    if (auto v = value()) g.device = *v;
  } else if (arg == "--wait") {
    if (auto v = value()) {
      char* end = nullptr;
      const double seconds = std::strtod(v->c_str(), &end);
      if (v->empty() || *end || !(seconds >= 0) || seconds > 86400)
        error = "--wait needs a number of seconds, got \"" + *v + "\"";
      else
        g.waitSeconds = seconds;
    }
  } else {
    return false;
  }
  return true;
}

}  // namespace

bool RegisterCommand(const CommandInfo& info) {
  Registry().push_back(info);
  return true;
}

const std::vector<CommandInfo>& Commands() { return Registry(); }

int UsageError(const CommandInfo& info, const std::string& message) {
  std::cerr << "qxprog: " << message << "\nusage: qxprog " << info.name << " " << info.usage << "\n";
  return kExitUsage;
}

int Main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  CommandContext context;
  const CommandInfo* command = nullptr;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string error;
    if (TakeGlobalOption(args, i, context.global, error)) {
      if (!error.empty()) {
        std::cerr << "qxprog: " << error << "\n";
        return kExitUsage;
      }
    } else if (!command && (args[i] == "--help" || args[i] == "-h" || args[i] == "help")) {
      PrintHelp(std::cout);
      return kExitOk;
    } else if (!command) {
      for (const auto& c : Registry())
        if (args[i] == c.name) command = &c;
      if (!command) {
        std::cerr << "qxprog: unknown command \"" << args[i] << "\"\n\n";
        PrintHelp(std::cerr);
        return kExitUsage;
      }
    } else {
      context.args.push_back(args[i]);
    }
  }
  if (!command) {
    PrintHelp(std::cerr);
    return kExitUsage;
  }
  return command->run(context);
}

}  // namespace qx::cli

int main(int argc, char** argv) {
  try {
    return qx::cli::Main(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "qxprog: " << e.what() << "\n";
    return qx::cli::kExitFailed;
  }
}
