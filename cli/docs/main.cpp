// qxprog-docs TEMPLATE OUTPUT: writes qxprog's manual page or its shell
// completion at build time, from the command line that also makes --help.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "ProjectVersion.h"
#include "cli/CommandLine.h"
#include "cli/HelpNotes.h"
#include "cli/docs/CompletionTables.h"
#include "cli/docs/ManSections.h"
#include "cli/docs/Template.h"
#include "usb/PermissionHint.h"

namespace {

using namespace qx::cli::docs;

// The lambdas keep a reference to `app`, so it must outlive the returned map. Each runs only when
// the template names its place.
Fillers FillersFor(const CLI::App& app) {
  return {
      {"VERSION", [] { return std::string(QX_PROJECT_VERSION); }},
      {"SYNOPSIS", [&app] { return ManSynopsis(app); }},
      {"GLOBAL_OPTIONS", [&app] { return ManGlobalOptions(app); }},
      {"COMMANDS", [&app] { return ManCommands(app); }},
      {"EXIT_STATUS", [] { return ManExitStatus(); }},
      {"BOARD_EXAMPLES", [] { return ManBoardExamples(); }},
      {"RECORD_KEYS", [] { return RoffLiteral(qx::cli::RecordKeysText()); }},
      {"EVENTS", [] { return ManEvents(); }},
      {"STATION_EXAMPLE", [] { return RoffLiteral(qx::cli::kStationExample); }},
      {"UDEV_RULE", [] { return RoffLiteral(qx::UdevRulePath()); }},
      {"COMPLETION_TABLES", [&app] { return CompletionTables(app); }},
  };
}

// The whole file or nothing, so a failed run leaves no output the build takes as made.
bool Write(const std::string& path, const std::string& text) {
  const std::string partial = path + ".partial";
  {
    // The inner block closes the stream before the file is renamed.
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    // Flushing here brings a write error to light while it can still be returned; the destructor
    // would drop it.
    if (!(out << text) || !out.flush()) return false;
  }
  return std::rename(partial.c_str(), path.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  // argc counts the program's own name too. Exit status 2 means wrong usage, 1 a failed run.
  if (argc != 3) {
    std::cerr << "usage: qxprog-docs TEMPLATE OUTPUT\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream read;
  // Inserting a stream buffer that yields no characters sets the fail bit, so an unopened file and
  // an empty one both end here.
  if (!(read << in.rdbuf())) {
    std::cerr << "qxprog-docs: cannot read " << argv[1] << "\n";
    return 1;
  }
  std::string text = read.str();
  // Held until the end of main, since the fillers read line->app while the template is filled.
  const auto line = qx::cli::DefineCommandLine();
  std::string error;
  if (!FillTemplate(text, FillersFor(line->app), error)) {
    std::cerr << argv[1] << ": " << error << "\n";
    return 1;
  }
  if (!Write(argv[2], text)) {
    std::cerr << "qxprog-docs: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
