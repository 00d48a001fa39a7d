// BiosVideo: dots named by column and BIOS row, the mode change at start
// and close, and the dot-by-dot clear.
#include "driver_fixture.h"

namespace {

const int16_t kStart[] = {12, 1, 640, 350, 1, 1};

TEST_F(DriverTest, BiosRowsCountFromTheTop) {
  DrvStart(BiosVideo, 16, kStart, status);
  ASSERT_EQ(status, kDone);
  EXPECT_EQ(pc::BiosMode(), 16);
  DrvPlot(0, 0);
  DrvPlot(5, 349);
  EXPECT_EQ(pc::BiosReadDot(0, 0, 349), 12);
  EXPECT_EQ(pc::BiosReadDot(0, 5, 0), 12);
  EXPECT_EQ(g_drv.ops.ReadDot(), 12);
  EXPECT_EQ(pc::BiosReadDot(0, 0, 0), 0);
}

TEST_F(DriverTest, BiosStepsOnlyCount) {
  DrvStart(BiosVideo, 16, kStart, status);
  DrvMoveTo(10, 20);
  g_drv.ops.StepRight();
  g_drv.ops.StepUp();
  g_drv.ops.StepUp();
  g_drv.ops.StepLeft();
  g_drv.ops.StepLeft();
  g_drv.ops.StepDown();
  EXPECT_EQ(g_drv.CurX, 9);
  EXPECT_EQ(g_drv.CurY, 21);
}

TEST_F(DriverTest, BiosTakesAnyColourUnchecked) {
  DrvStart(BiosVideo, 16, kStart, status);
  DrvSetColor(300);
  EXPECT_EQ(status, kDone);
  EXPECT_EQ(g_drv.ForeValue, 300);
  DrvSetBackground(-2);
  EXPECT_EQ(status, kDone);
  EXPECT_EQ(g_drv.BackValue, 0xFFFE);
}

TEST_F(DriverTest, BiosClearWritesEveryDotAndKeepsTheCurrentDot) {
  DrvStart(BiosVideo, 16, kStart, status);
  DrvMoveTo(3, 4);
  g_drv.ops.ClearScreen();
  EXPECT_EQ(pc::BiosReadDot(0, 0, 0), 1);
  EXPECT_EQ(pc::BiosReadDot(0, 639, 349), 1);
  EXPECT_EQ(pc::BiosReadDot(0, 320, 175), 1);
  EXPECT_EQ(g_drv.CurX, 3);
  EXPECT_EQ(g_drv.CurY, 4);
}

TEST_F(DriverTest, BiosCloseSetsTheLowByteOfWordZero) {
  DrvStart(BiosVideo, 16, kStart, status);
  const int16_t text[] = {0x0103};
  DrvClose(BiosVideo, text);
  EXPECT_EQ(status, kDone);
  EXPECT_EQ(pc::BiosMode(), 3);
}

TEST_F(DriverTest, BiosModeIsTheLowByteOfTheMode) {
  DrvStart(BiosVideo, 0x0204, kStart, status);
  EXPECT_EQ(status, kDone);
  EXPECT_EQ(pc::BiosMode(), 4);
}

}  // namespace
