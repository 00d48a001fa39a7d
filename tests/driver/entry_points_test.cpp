// DrvExtent, DrvAspect and DrvWhere on every device.
#include "driver_fixture.h"

namespace {

TEST_F(DriverTest, ExtentIsTheLargestColumnAndRow) {
  for (const Device& d : AllDevices()) {
    testing::internal::CaptureStdout();
    Start(d);
    testing::internal::GetCapturedStdout();
    int16_t col = 0, row = 0;
    DrvExtent(col, row);
    EXPECT_EQ(status, kDone);
    EXPECT_EQ(col, d.width - 1) << d.name;
    EXPECT_EQ(row, d.height - 1) << d.name;
  }
}

#if TERRALOG_BOXMAP_DRIVER
TEST_F(DriverTest, AspectGivesTheShapeOfADot) {
  struct Case {
    int16_t type, mode;
    std::vector<int16_t> params;
    int16_t x, y;
  };
  const Case cases[] = {
      {BiosVideo, 16, {15, 0, 640, 350, 4, 3}, 4, 3}, {CgaDirect, 0, {3, 0, 0, 0, 0}, 1, 1},
      {CgaDirect, 1, {15, 0}, 1, 2},                  {Z100, 0, {7, 0, 0}, 1, 2},
      {Z100, 1, {7, 0}, 1, 1},                        {Ids440, 0, {3, 0, 0, 0}, 1, 1},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStdout();
    DrvStart(c.type, c.mode, c.params.data(), status);
    testing::internal::GetCapturedStdout();
    int16_t x = 0, y = 0;
    DrvAspect(x, y);
    EXPECT_EQ(status, kDone);
    EXPECT_EQ(x, c.x) << c.type << " " << c.mode;
    EXPECT_EQ(y, c.y) << c.type << " " << c.mode;
  }
}
#endif

TEST_F(DriverTest, WhereFollowsMovesAndLines) {
  Start(AllDevices()[2]);
  int16_t x = -1, y = -1;
  DrvWhere(x, y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  DrvMoveTo(12, 34);
  DrvLineTo(700, 40);
  DrvWhere(x, y);
  EXPECT_EQ(status, kDone);
  EXPECT_EQ(x, 639);
  EXPECT_EQ(y, 40);
}

}  // namespace
