#include <gtest/gtest.h>

#include "common/LastLine.h"

namespace qx {
namespace {

// A failed burn's message is the last line it told the operator; empty texts
// and bare line endings leave the message before them standing.
TEST(LastLine, KeepsTheLastNonEmptyLineWithoutItsEnding) {
  struct Case {
    const char* text;
    const char* kept;
  };
  const Case cases[] = {
      {"FW Write Aborted!\r\n", "FW Write Aborted!"},
      {"CRC Verification Successful\r\nSend CRC Confirm Failed!\r\n", "Send CRC Confirm Failed!"},
      {"Memory Size MisMatch!", "Memory Size MisMatch!"},
      {"first\nsecond\r\n\r\n", "second"},
      {"", "before"},
      {"\r\n", "before"},
  };
  for (const auto& c : cases) {
    std::string last = "before";
    KeepLastLine(last, c.text);
    EXPECT_EQ(last, c.kept) << c.text;
  }
}

}  // namespace
}  // namespace qx
