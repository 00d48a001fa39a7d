// DrvExtent, DrvAspect and DrvWhere on every device.
#include "driver_fixture.h"

namespace {

// Compares what the driver reports about its screen, the shape of its dots and its current dot
// with known numbers, on the entries of AllDevices or a table of starts. The last test runs
// DrvPlotBetweenModes and the three calls it replaces from equal states and compares all that Seen
// records. Where several devices are started, standard output is captured so that nothing a start
// prints gets into the test's output.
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
  // BiosVideo hands back its last two start words, here 4 and 3. The other devices have a fixed
  // shape for each mode.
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
  // Column 700 is clamped to 639, and DrvWhere must give the clamped column. It also replaces the
  // clamping status of the line with kDone.
  DrvLineTo(700, 40);
  DrvWhere(x, y);
  EXPECT_EQ(status, kDone);
  EXPECT_EQ(x, 639);
  EXPECT_EQ(y, 40);
}

}  // namespace

namespace {

// What a caller or the next call can see of the driver after some calls.
struct Seen {
  std::vector<uint8_t> memory;
  int16_t status;
  uint16_t cur_x, cur_y, line_style, background_flag, fore_value;
  DotFn writer;
  // Makes the single call move the tick countdown exactly as far as the three calls do.
  uint32_t ticks_left;

  // Compares every field, so a field added to Seen takes part without further code.
  bool operator==(const Seen&) const = default;
};

Seen SeenNow(int16_t status) {
  // The values follow the order of the fields in Seen; a new field needs its value at the same
  // place.
  return Seen{DriverTest::Snapshot(), status, g_drv.CurX, g_drv.CurY, g_drv.LineStyle,
              g_drv.BackgroundFlag, g_drv.ForeValue, g_drv.ops.CurrentDotWriter,
              pc::detail::tick_countdown.left};
}

TEST_F(DriverTest, PlotBetweenModesLeavesWhatItsThreeCallsLeave) {
  struct Case {
    const char* what;
    int16_t dot_mode, x, y, line_mode;
    bool start;
  };
  const Case cases[] = {
      {"put, then styled", kPutDot, 10, 20, kPutStyledDot, true},
      {"invert, then invert styled", kInvertDot, 3, 4, kInvertStyledDot, true},
      {"styled dot rotates the style", kPutStyledDot, 7, 7, kPutDot, true},
      {"clamped dot", kInvertDot, -5, 9999, kInvertStyledDot, true},
      {"bad dot mode", 99, 1, 1, kPutStyledDot, true},
      {"bad line mode", kInvertDot, 1, 1, -1, true},
      {"not started", kPutDot, 1, 1, kPutStyledDot, false},
  };
  for (const Device& d : AllDevices()) {
    for (const Case& c : cases) {
      Seen seen[2];
      // Pass 0 makes the three calls and pass 1 the single one, each after its own reset, so
      // neither sees what the other left.
      for (int fused = 0; fused < 2; ++fused) {
        pc::Reset();
        DrvReset();
        testing::internal::CaptureStdout();
        if (c.start) Start(d);
        testing::internal::GetCapturedStdout();
        uint16_t old_style = 0;
        DrvSetLineStyle(0xF0F0, old_style);
        DrvPlot(5, 5);  // a dot to invert over and a status to overwrite
        if (fused) {
          DrvPlotBetweenModes(c.dot_mode, c.x, c.y, c.line_mode);
        } else {
          // DrvPlotBetweenModes takes no background flag, so the separate calls pass 0 both times.
          DrvSetWriteMode(c.dot_mode, 0);
          DrvPlot(c.x, c.y);
          DrvSetWriteMode(c.line_mode, 0);
        }
        seen[fused] = SeenNow(status);
      }
      EXPECT_TRUE(seen[0] == seen[1]) << d.name << ": " << c.what;
      // Seen already compares the status; this prints both numbers when it is the status that
      // differs.
      EXPECT_EQ(seen[0].status, seen[1].status) << d.name << ": " << c.what;
    }
  }
}

}  // namespace
