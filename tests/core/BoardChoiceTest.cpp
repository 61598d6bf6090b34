// Picking a board by what the operator types after --device.
#include <gtest/gtest.h>

#include "support/TestSupport.h"
#include "usb/BoardChoice.h"
#include "usb/DevicePaths.h"

namespace qx {
namespace {

using test::Board;

TEST(BoardChoice, SelectsByIndexPathSerialOrNameAndListsCandidatesOtherwise) {
  // The third board's serial is 1 so that it collides with the index of the second, which makes
  // the selector "1" ambiguous.
  test::EmulatedRig rig({Board("pid=2404,port=2,serial=AB12"), Board("pid=2202,port=3"),
                         Board("pid=8846,port=12,serial=1")});
  const auto boards = ListBoards(rig.device);
  ASSERT_EQ(boards.size(), 3u);
  EXPECT_EQ(boards[0].serial, "AB12");
  EXPECT_EQ(boards[2].descriptor.idProduct, 0x8846);

  std::string error;
  const struct {
    std::string selector;
    std::optional<int> index;
  } cases[] = {
      {"", 0},
      {"2", 2},
      {boards[1].path, 1},
      {ToUpper(boards[1].path), 1},
      {"ab12", 0},
      {"Port3(6&2f1c0a03)", 1},
      {"1", std::nullopt},  // index 1 and the serial number of board 2
      {"Port9(x)", std::nullopt},
  };
  // An empty selector takes board 0 even with three present, and case is ignored: "ab12" finds
  // AB12.
  for (const auto& c : cases) EXPECT_EQ(ChooseBoard(boards, c.selector, error), c.index) << c.selector;

  ChooseBoard(boards, "1", error);
  EXPECT_EQ(error, "--device 1 is ambiguous; it matches:\n  1  Port3(6&2f1c0a03)  " + boards[1].path + "\n  2  Port1(1&)  " +
                       boards[2].path + "  serial 1");
  ChooseBoard(boards, "nothing", error);
  // 52 characters are the heading, its line end and the first space of the list's indent.
  EXPECT_EQ(error.substr(0, 52), "no board matches --device nothing; the boards are:\n ");
  // One line end stands before each of the three boards and none after the last.
  EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 3);
  // Without boards even the empty selector has no board 0 to fall back on.
  EXPECT_EQ(ChooseBoard({}, "", error), std::nullopt);
  EXPECT_EQ(error, "USB BB device not found!");
}

}  // namespace
}  // namespace qx
