#include <windows.h>
// After windows.h, which it builds on.
#include <shellapi.h>

#include <cstdlib>

#include "cli/ProcessStart.h"
#include "platform/WideText.h"

namespace qx::cli {

// argv holds the arguments in the ANSI code page, which loses every character
// outside it; the wide command line keeps them all.
std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!wide) return {argv, argv + argc};
  std::vector<std::string> arguments;
  for (int i = 0; i < count; ++i) arguments.push_back(Narrow(wide[i]));
  LocalFree(wide);
  return arguments;
}

namespace {

// The console is the user's: it gets its code page and mode back when the program ends.
UINT g_outputCodePage = 0;
DWORD g_errorMode = 0;
bool g_errorModeSet = false;

void RestoreTerminal() {
  if (g_outputCodePage) SetConsoleOutputCP(g_outputCodePage);
  if (g_errorModeSet) SetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), g_errorMode);
}

}  // namespace

void PrepareTerminal() {
  g_outputCodePage = GetConsoleOutputCP();
  SetConsoleOutputCP(CP_UTF8);
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  if (GetConsoleMode(error, &mode) && SetConsoleMode(error, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
    g_errorMode = mode;
    g_errorModeSet = true;
  }
  std::atexit(RestoreTerminal);
}

}  // namespace qx::cli
