// DrvStart and DrvClose: every status code, the order of the checks, and
// what a failure leaves behind.
#include <cstring>

#include "driver_fixture.h"

namespace {

struct StartCase {
  const char* what;
  int16_t type, mode;
  std::vector<int16_t> params;
  int16_t status;
};

const StartCase kStartCases[] = {
    {"type 3", 3, 0, {3, 0, 0, 1, 0}, 1},
    {"type -2", -2, 0, {3, 0, 0, 1, 0}, 1},
    {"cga mode 2", CgaDirect, 2, {3, 0, 0, 1, 0}, 2},
    {"cga0 good", CgaDirect, 0, {3, 0, 15, 1, 1}, 0},
    {"cga0 fore 4", CgaDirect, 0, {4, 0, 0, 0, 0}, 3},
    {"cga0 fore -1 is 65535", CgaDirect, 0, {-1, 0, 0, 0, 0}, 3},
    {"cga0 fore before back", CgaDirect, 0, {4, 4, 16, 2, 2}, 3},
    {"cga0 back 4", CgaDirect, 0, {0, 4, 16, 2, 2}, 4},
    {"cga0 back = fore before border", CgaDirect, 0, {2, 2, 16, 2, 2}, 8},
    {"cga0 border 16", CgaDirect, 0, {2, 0, 16, 2, 2}, 5},
    {"cga0 palette 2", CgaDirect, 0, {2, 0, 0, 2, 2}, 6},
    {"cga0 interlace 2", CgaDirect, 0, {2, 0, 0, 1, 2}, 7},
    {"cga1 good", CgaDirect, 1, {15, 1}, 0},
    {"cga1 fore 0", CgaDirect, 1, {0, 2}, 38},
    {"cga1 fore 16", CgaDirect, 1, {16, 0}, 38},
    {"cga1 interlace 2", CgaDirect, 1, {1, 2}, 39},
    {"z100 mode 2", Z100, 2, {7, 0, 0}, 47},
    {"z100 fore 8", Z100, 0, {8, 8, 2}, 48},
    {"z100 back 8", Z100, 0, {7, 8, 2}, 49},
    {"z100 back = fore before interlace", Z100, 0, {3, 3, 2}, 50},
    {"z100 mode 0 interlace 2", Z100, 0, {7, 0, 2}, 51},
    {"z100 mode 1 ignores word 2", Z100, 1, {7, 0, 2}, 0},
    {"z100 mode 0 interlaced", Z100, 0, {7, 0, 1}, 0},
    {"ids mode 1", Ids440, 1, {3, 0, 0, 1}, 52},
    {"ids fore 4", Ids440, 0, {4, 4, 16, 2}, 53},
    {"ids back 4", Ids440, 0, {3, 4, 16, 2}, 54},
    {"ids back = fore before border", Ids440, 0, {3, 3, 16, 2}, 57},
    {"ids border 16", Ids440, 0, {3, 0, 16, 2}, 55},
    {"ids palette 2", Ids440, 0, {3, 0, 15, 2}, 56},
    {"ids good", Ids440, 0, {3, 0, 15, 1}, 0},
    {"bios equal colours", BiosVideo, 16, {5, 5, 640, 350, 1, 1}, 60},
    {"bios any differing colours", BiosVideo, 16, {-1, 200, 640, 350, 1, 1}, 0},
};

TEST_F(DriverTest, StartReportsEachCheckInOrder) {
  for (const StartCase& c : kStartCases) {
    pc::Reset();
    DrvReset();
    int16_t st = -1;
    DrvStart(c.type, c.mode, c.params.data(), st);
    EXPECT_EQ(st, c.status) << c.what;
    EXPECT_EQ(g_drv.Started, c.status == 1 ? 0 : 1) << c.what;
  }
}

TEST_F(DriverTest, FailedCheckKeepsTheColoursAlreadyStored) {
  const int16_t p[] = {2, 0, 0, 2, 0};
  DrvStart(CgaDirect, 0, p, status);
  EXPECT_EQ(status, 6);
  EXPECT_EQ(g_drv.ForeValue & 0xFF, 0xAA);
  EXPECT_EQ(g_drv.BackValue & 0xFF, 0x00);
}

TEST_F(DriverTest, FailedStartLeavesNothingToDrawWithButCanBeClosed) {
  const int16_t bad[] = {3, 0, 0, 2, 0};  // palette 2: status 6
  DrvStart(CgaDirect, 0, bad, status);
  ASSERT_EQ(status, 6);
  const auto before = Snapshot();
  DrvPlot(10, 10);
  EXPECT_EQ(status, 18);
  DrvLineTo(100, 100);
  EXPECT_EQ(status, 18);
  EXPECT_EQ(Snapshot(), before);
  const int16_t text[] = {7, 0, 0, 0, 1, 0, 0};
  DrvClose(CgaDirect, text);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(g_drv.Started, 0);
}

TEST_F(DriverTest, BadTypeWhileStartedKeepsTheDeviceAndTheStatusTarget) {
  Start(AllDevices()[1]);  // CgaDirect 0
  DrvMoveTo(100, 100);
  int16_t other = -1;
  const int16_t p[] = {0};
  DrvStart(7, 0, p, other);
  EXPECT_EQ(other, 1);
  EXPECT_EQ(g_drv.Started, 1);
  // The current dot went back to (0, 0); a line from there lands there.
  DrvLineTo(3, 0);
  EXPECT_EQ(other, 0);
  EXPECT_EQ(LitDots(), (Dots{{1, 0}, {2, 0}, {3, 0}}));
}

TEST_F(DriverTest, SuccessfulStartReportsZeroAfterAnotherStatus) {
  const Device& d = AllDevices()[1];
  Start(d);
  DrvPlot(700, 10);
  ASSERT_EQ(status, 12);
  DrvStart(d.type, d.mode, d.params.data(), status);
  EXPECT_EQ(status, 0);
}

TEST_F(DriverTest, StartResetsDotStyleAndPatternButNotTheBackgroundFlag) {
  const Device& d = AllDevices()[2];
  Start(d);
  DrvMoveTo(5, 6);
  uint16_t old = 0;
  DrvSetLineStyle(0x1234, old);
  const uint16_t pattern[16] = {1};
  DrvSetFillPattern(pattern);
  DrvSetWriteMode(3, 1);
  DrvStart(d.type, d.mode, d.params.data(), status);
  EXPECT_EQ(g_drv.CurX, 0);
  EXPECT_EQ(g_drv.CurY, 0);
  EXPECT_EQ(g_drv.LineStyle, 0xFFFF);
  for (uint16_t row : g_drv.FillPattern) EXPECT_EQ(row, 0xFFFF);
  EXPECT_EQ(g_drv.ops.CurrentDotWriter, g_drv.ops.Writers[kPutDot]);
  EXPECT_EQ(g_drv.BackgroundFlag, 1);
}

struct CloseCase {
  const char* what;
  int16_t type;
  std::vector<int16_t> params;
  int16_t status;
};

const CloseCase kCloseCases[] = {
    {"bios", BiosVideo, {3}, 0},
    {"cga good", CgaDirect, {7, 1, 4, 1, 1, 1, 1}, 0},
    {"cga fore 16", CgaDirect, {16, 16, 16, 2, 2, 2, 2}, 21},
    {"cga back 16", CgaDirect, {7, 16, 16, 2, 2, 2, 2}, 22},
    {"cga equal before border", CgaDirect, {7, 7, 16, 2, 2, 2, 2}, 28},
    {"cga border 16", CgaDirect, {7, 0, 16, 2, 2, 2, 2}, 23},
    {"cga intensity 2", CgaDirect, {7, 0, 0, 2, 2, 2, 2}, 24},
    {"cga columns 2", CgaDirect, {7, 0, 0, 0, 2, 2, 2}, 25},
    {"cga burst 2", CgaDirect, {7, 0, 0, 0, 1, 2, 2}, 26},
    {"cga interlace 2", CgaDirect, {7, 0, 0, 0, 1, 0, 2}, 27},
    {"ids good", Ids440, {7, 0, 0, 0, 1, 0, 0}, 0},
    {"ids equal", Ids440, {7, 7, 0, 0, 1, 0, 0}, 28},
    {"ids interlace 2", Ids440, {7, 0, 0, 0, 1, 0, 2}, 27},
    {"z100 good", Z100, {7, 0, 1}, 0},
    {"z100 fore 8", Z100, {9, 0, 0}, 44},
    {"z100 fore 8 before back 8", Z100, {9, 9, 0}, 44},
    {"z100 back 8", Z100, {0, 8, 0}, 45},
    {"z100 equal", Z100, {3, 3, 0}, 43},
    {"z100 interlace 2 wins", Z100, {9, 0, 2}, 46},
};

TEST_F(DriverTest, CloseReportsEachCheckInOrderAndAlwaysEndsTheStart) {
  const Device& cga = AllDevices()[1];
  for (const CloseCase& c : kCloseCases) {
    pc::Reset();
    DrvReset();
    Start(cga);  // the type given to the close need not be the one started
    testing::internal::CaptureStdout();
    DrvClose(c.type, c.params.data());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, c.status) << c.what;
    EXPECT_EQ(g_drv.Started, 0) << c.what;
  }
}

TEST_F(DriverTest, EveryDeviceStartsAndCloses) {
  const std::vector<int16_t> text = {7, 0, 0, 0, 1, 0, 0};
  const std::vector<int16_t> bios_text = {3};
  for (const Device& d : AllDevices()) {
    testing::internal::CaptureStdout();
    Start(d);
    DrvClose(d.type, d.type == BiosVideo ? bios_text.data() : text.data());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 0) << d.name;
    EXPECT_EQ(g_drv.Started, 0) << d.name;
  }
}

TEST_F(DriverTest, CloseOfBadTypeStaysStartedAndSecondCloseReports18) {
  Start(AllDevices()[1]);
  const int16_t text[] = {7, 0, 0, 0, 1, 0, 0};
  DrvClose(5, text);
  EXPECT_EQ(status, 42);
  EXPECT_EQ(g_drv.Started, 1);
  DrvClose(CgaDirect, text);
  EXPECT_EQ(status, 0);
  DrvClose(CgaDirect, text);
  EXPECT_EQ(status, 18);
}

TEST_F(DriverTest, AfterCloseEntryPointsReport18AndDoNothing) {
  Start(AllDevices()[1]);
  const int16_t text[] = {7, 0, 0, 0, 1, 0, 0};
  DrvClose(CgaDirect, text);
  const auto before = Snapshot();
  const uint16_t fore = g_drv.ForeValue;
  int16_t col = -5, row = -5;
  DrvPlot(10, 10);
  EXPECT_EQ(status, 18);
  status = 0;
  DrvExtent(col, row);
  EXPECT_EQ(status, 18);
  EXPECT_EQ(col, -5);
  EXPECT_EQ(row, -5);
  status = 0;
  DrvSetColor(1);
  EXPECT_EQ(status, 18);
  EXPECT_EQ(g_drv.ForeValue, fore);
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(DriverTest, BeforeAnyStartNothingIsWrittenAnywhere) {
  DrvPlot(1, 1);
  EXPECT_EQ(g_drv.LastStatus, 18);
  EXPECT_EQ(g_drv.StatusRef, nullptr);
  const int16_t text[] = {7, 0, 0, 0, 1, 0, 0};
  DrvClose(CgaDirect, text);
  EXPECT_EQ(g_drv.LastStatus, 18);
}

}  // namespace
