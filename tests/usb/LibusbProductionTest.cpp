// A production batch over libusb's real Linux backend: three boards on one
// simulated bus, two of them reporting one serial number, burnt at once.
#include <gtest/gtest.h>

#include "LibusbRig.h"
#include "production/Station.h"
#include "support/ProductionTestSupport.h"

namespace qx::test {
namespace {

TEST(LibusbProduction, ThreeBoardsBurnAtOnceEachWithItsOwnClaim) {
  LibusbRig rig({UsbBoard("pid=2404,bcd=011f,serial=LOT1", "1"), UsbBoard("pid=2404,bcd=011f,serial=LOT1", "2"),
                 UsbBoard("pid=2404,bcd=031f,serial=OTHER", "3")});
  TempDir dir;
  const auto image = Pattern(1024);
  const std::string firmware = dir.Write("fw.bin", std::string(image.begin(), image.end()));
  ProductionRecorder recorder;
  Station station(rig.backend, ManualClockJob(firmware), recorder);
  const auto boards = station.PresentBoards();
  ASSERT_EQ(boards.size(), 3u);
  EXPECT_NE(boards[0].path, boards[1].path);
  station.RunBatch(boards);
  station.Wait(nullptr, std::chrono::milliseconds(20));
  EXPECT_EQ(station.Tally().passed, 3);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(rig.Chip(i)->ReadFlash(0, 1024), image) << rig.sysPaths[i];
}

}  // namespace
}  // namespace qx::test
