#include <gtest/gtest.h>

#include "common/TerminalText.h"

namespace qx {
namespace {

// What would steer a terminal is shown escaped; names in any script pass as they are.
TEST(TerminalText, EscapesWhatWouldSteerATerminal) {
  struct Case {
    std::string_view name;
    const char* shown;
  };
  const Case cases[] = {
      {"Line 1", "Line 1"},
      {"Линия 1 · 产线", "Линия 1 · 产线"},
      {"\x1b]0;pwned\x07\x1b[2J", "\\x1b]0;pwned\\x07\\x1b[2J"},
      {"a\tb\r\nc\x7f", "a\\x09b\\x0d\\x0ac\\x7f"},
      {std::string_view("nul\0", 4), "nul\\x00"},
      {"\xc2\x9b" "31m", "\\u009b31m"},                      // C1 CSI written as UTF-8
      {"\x9b" "31m \xff \xc0\xaf", "\\x9b31m \\xff \\xc0\\xaf"},  // bytes that are no UTF-8
      {"\xe2\x80\xae" "gpj.exe", "\\u202egpj.exe"},         // right-to-left override
      {"cut\xe2\x80", "cut\\xe2\\x80"},                       // a sequence cut short
  };
  for (const auto& c : cases) EXPECT_EQ(TerminalText(c.name), c.shown) << c.shown;
}

}  // namespace
}  // namespace qx
