// BiosVideo: dots named by column and BIOS row, the mode change at start
// and close, and the dot-by-dot clear.
#include <algorithm>
#include <string>
#include <vector>

#include "driver/devices.h"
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

// Lines, dots and text in every write mode, both background flags, a
// colour with bit 7 set (combined by exclusive or), one with bits beyond
// the byte, the background colour; lines cross so that the combining
// modes meet dots already written. The screen after it, through the dot
// service's reads.
std::vector<uint8_t> DrawEveryMode(const int16_t* start, bool through_service) {
  int16_t status = 0;
  DrvStart(BiosVideo, 16, start, status);
  if (through_service) {
    // The dot service's own routines, as a start without the store has them.
    g_drv.ops.Locate = kBiosVideoOps.Locate;
    g_drv.ops.StepUp = kBiosVideoOps.StepUp;
    g_drv.ops.StepDown = kBiosVideoOps.StepDown;
    g_drv.ops.StepLeft = kBiosVideoOps.StepLeft;
    g_drv.ops.StepRight = kBiosVideoOps.StepRight;
    g_drv.ops.Writers = kBiosVideoOps.Writers;
    g_drv.ops.LocatedRuns = kBiosVideoOps.LocatedRuns;
    g_drv.ops.CurrentDotWriter = kBiosVideoOps.CurrentDotWriter;
  }
  DrvUseBuiltinFont();
  uint16_t old = 0;
  DrvSetLineStyle(0xF3C5, old);
  uint16_t pattern[16];
  for (int i = 0; i < 16; ++i) pattern[i] = static_cast<uint16_t>(0x9A3C * (i + 1));
  DrvSetFillPattern(pattern);
  DrvSetBackground(5);
  // The far edges, clamped: the last column and row the driver names.
  DrvSetColor(9);
  DrvPlot(32767, 100);
  DrvPlot(200, 32767);
  const int16_t colours[] = {12, static_cast<int16_t>(0x8A), 300, -1};
  int k = 0;
  for (int16_t mode = 0; mode < kWriteModeCount; ++mode) {
    for (int16_t flag = 0; flag < 2; ++flag) {
      DrvSetWriteMode(mode, flag);
      DrvSetColor(colours[k % 4]);
      const int16_t cx = static_cast<int16_t>(40 + 37 * k), cy = static_cast<int16_t>(30 + 19 * k);
      for (int a = 0; a < 12; ++a) {
        DrvMoveTo(cx, cy);
        DrvLineTo(static_cast<int16_t>(cx + (a * 53) % 300 - 150), static_cast<int16_t>(cy + (a * 71) % 240 - 120));
      }
      DrvLineTo(-50, 400);  // clamped at the corner
      DrvPlot(cx, cy);
      DrvPlot(700, -3);
      DrvMoveTo(cx, cy);
      DrvText(1, 0, 3, "A#g");
      ++k;
    }
  }
  std::vector<uint8_t> dots;
  for (uint16_t row = 0; row < 350; ++row)
    for (uint16_t col = 0; col < 640; ++col) dots.push_back(pc::BiosReadDot(0, col, row));
  return dots;
}

// The store writes what the dot service writes, for a driver screen the
// size of the mode's, one smaller, and one larger (whose dots beyond the
// mode's screen the service drops, so it must not take the store).
TEST_F(DriverTest, BiosStoreWritesWhatTheDotServiceWrites) {
  const int16_t sizes[][6] = {
      {15, 0, 640, 350, 1, 1},
      {15, 0, 600, 200, 1, 1},
      {15, 0, 641, 351, 1, 1},
  };
  for (const auto& start : sizes) {
    SCOPED_TRACE(std::to_string(start[2]) + " x " + std::to_string(start[3]));
    pc::Reset();
    DrvReset();
    const std::vector<uint8_t> direct = DrawEveryMode(start, false);
    pc::Reset();
    DrvReset();
    const std::vector<uint8_t> service = DrawEveryMode(start, true);
    EXPECT_TRUE(direct == service);
    EXPECT_NE(std::count(direct.begin(), direct.end(), 0), 640 * 350);
  }
}

}  // namespace
