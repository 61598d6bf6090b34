// The OSD page's buttons: what Open stores, what Burn needs, and a burn that
// keeps its data and the device to itself while its pause lets clicks in.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/OsdTestSupport.h"

namespace qx {
namespace {

using test::OsdFixture;
using test::OsdRig;
using Lines = std::vector<std::string>;

TEST(OsdPage, OpenStoresTheTextAndCancelKeepsIt) {
  OsdRig rig;
  rig.page.OnBnClickedOpenFile(OsdRegion::Color, OsdFixture("color.txt"));
  rig.page.OnBnClickedOpenFile(OsdRegion::Color, "");
  EXPECT_EQ(rig.page.Data(OsdRegion::Color), "001Aff7B");
  EXPECT_EQ(rig.view.paths[test::Index(OsdRegion::Color)], OsdFixture("color.txt"));
  EXPECT_EQ(rig.view.boxes, Lines{"未选择任何文件"});
}

TEST(OsdPage, AnUnreadableFileLeavesTheRegionUnloaded) {
  OsdRig rig;
  rig.page.OnBnClickedOpenFile(OsdRegion::Font, OsdFixture("font.txt"));
  const std::string missing = OsdFixture("missing.txt");
  rig.page.OnBnClickedOpenFile(OsdRegion::Font, missing);
  EXPECT_EQ(rig.page.Data(OsdRegion::Font), "");
  EXPECT_EQ(rig.view.paths[test::Index(OsdRegion::Font)], missing);
  ASSERT_EQ(rig.view.boxes.size(), 1u);
  EXPECT_TRUE(rig.view.boxes[0].starts_with("读取 " + missing + " 文件失败！"));
}

TEST(OsdPage, BurnNeedsAllThreeFiles) {
  OsdRig rig;
  rig.page.OnBnClickedOpenFile(OsdRegion::Color, OsdFixture("color.txt"));
  rig.page.OnBnClickedOpenFile(OsdRegion::Font, OsdFixture("font.txt"));
  EXPECT_FALSE(rig.page.OnBnClickedBurn());
  EXPECT_EQ(rig.view.boxes, Lines{"请先选择升级的文件"});
  EXPECT_EQ(rig.view.log, "");
  EXPECT_TRUE(rig.trace.Lines().empty());
}

// Removes the event pump however the test ends.
struct PumpScope {
  explicit PumpScope(EventPump pump) { SetThreadEventPump(std::move(pump)); }
  ~PumpScope() { SetThreadEventPump(nullptr); }
};

TEST(OsdPage, BurnAndOpenDuringTheBurnAreRefused) {
  OsdRig reference;
  reference.LoadFixtures();
  ASSERT_TRUE(reference.page.OnBnClickedBurn());

  OsdRig rig;
  rig.LoadFixtures();
  int pauses = 0;
  PumpScope pump([&](WaitClock::duration maxWait) {
    // Clicks that reach the page while the colour region pauses.
    if (pauses++ == 0) {
      EXPECT_TRUE(rig.page.IsBurning());
      EXPECT_FALSE(rig.page.OnBnClickedBurn());
      EXPECT_FALSE(rig.page.BurnOsdRegion(OsdRegion::Font));
      rig.page.OnBnClickedOpenFile(OsdRegion::Color, OsdFixture("other.txt"));
      rig.page.OnBnClickedOpenFile(OsdRegion::Cmd, "");
      rig.page.OnBnClickedOpenFile(OsdRegion::Font, OsdFixture("missing.txt"));
    }
    rig.clock.Advance(maxWait);
  });
  EXPECT_TRUE(rig.page.OnBnClickedBurn());

  EXPECT_GT(pauses, 0);
  EXPECT_EQ(rig.trace.Lines(), reference.trace.Lines());
  EXPECT_EQ(rig.view.log, reference.view.log);
  EXPECT_TRUE(rig.view.boxes.empty());
  EXPECT_EQ(rig.page.Data(OsdRegion::Color), "001Aff7B");
  EXPECT_EQ(rig.page.Data(OsdRegion::Font), "ABC");

  // Once the burn is over the buttons work again.
  EXPECT_FALSE(rig.page.IsBurning());
  rig.page.OnBnClickedOpenFile(OsdRegion::Color, OsdFixture("other.txt"));
  EXPECT_EQ(rig.page.Data(OsdRegion::Color), "c0ffee");
}

}  // namespace
}  // namespace qx
