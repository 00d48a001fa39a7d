// DrvStart and DrvClose: every status code, the order of the checks, and
// what a failure leaves behind.
#include <cstring>

#include "driver_fixture.h"

namespace {

struct StartCase {
  const char* what;
  int16_t type, mode;
  // The words are positional and their meaning depends on type and mode. CgaDirect mode 0 reads
  // foreground, background, border, palette, interlace; its mode 1 reads only foreground and
  // interlace. Z100 has no border or palette word, and Ids440 has no interlace word.
  std::vector<int16_t> params;
  DrvStatus status;
};

// A failing row often carries further bad words after the one it tests, which pins the order of
// the checks. {4, 4, 16, 2, 2} must stop at the foreground, and {2, 2, 16, 2, 2} shows that equal
// colours are refused before border 16 is looked at. Repairing the later words would leave the
// status right but the order untested.
const StartCase kStartCases[] = {
    {"type 3", 3, 0, {3, 0, 0, 1, 0}, kBadDeviceType},
    {"type -2", -2, 0, {3, 0, 0, 1, 0}, kBadDeviceType},
    {"cga mode 2", CgaDirect, 2, {3, 0, 0, 1, 0}, kCgaBadMode},
    {"cga0 good", CgaDirect, 0, {3, 0, 15, 1, 1}, kDone},
    {"cga0 fore 4", CgaDirect, 0, {4, 0, 0, 0, 0}, kCgaBadForeground},
    {"cga0 fore -1 is 65535", CgaDirect, 0, {-1, 0, 0, 0, 0}, kCgaBadForeground},
    {"cga0 fore before back", CgaDirect, 0, {4, 4, 16, 2, 2}, kCgaBadForeground},
    {"cga0 back 4", CgaDirect, 0, {0, 4, 16, 2, 2}, kCgaBadBackground},
    {"cga0 back = fore before border", CgaDirect, 0, {2, 2, 16, 2, 2}, kCgaSameColours},
    {"cga0 border 16", CgaDirect, 0, {2, 0, 16, 2, 2}, kCgaBadBorder},
    {"cga0 palette 2", CgaDirect, 0, {2, 0, 0, 2, 2}, kCgaBadPalette},
    {"cga0 interlace 2", CgaDirect, 0, {2, 0, 0, 1, 2}, kCgaBadInterlace},
    {"cga1 good", CgaDirect, 1, {15, 1}, kDone},
    {"cga1 fore 0", CgaDirect, 1, {0, 2}, kCga1BadForeground},
    {"cga1 fore 16", CgaDirect, 1, {16, 0}, kCga1BadForeground},
    {"cga1 interlace 2", CgaDirect, 1, {1, 2}, kCga1BadInterlace},
    {"z100 mode 2", Z100, 2, {7, 0, 0}, kZ100BadMode},
    {"z100 fore 8", Z100, 0, {8, 8, 2}, kZ100BadForeground},
    {"z100 back 8", Z100, 0, {7, 8, 2}, kZ100BadBackground},
    {"z100 back = fore before interlace", Z100, 0, {3, 3, 2}, kZ100SameColours},
    {"z100 mode 0 interlace 2", Z100, 0, {7, 0, 2}, kZ100BadInterlace},
    {"z100 mode 1 ignores word 2", Z100, 1, {7, 0, 2}, kDone},
    {"z100 mode 0 interlaced", Z100, 0, {7, 0, 1}, kDone},
    {"ids mode 1", Ids440, 1, {3, 0, 0, 1}, kIds440BadMode},
    {"ids fore 4", Ids440, 0, {4, 4, 16, 2}, kIds440BadForeground},
    {"ids back 4", Ids440, 0, {3, 4, 16, 2}, kIds440BadBackground},
    {"ids back = fore before border", Ids440, 0, {3, 3, 16, 2}, kIds440SameColours},
    {"ids border 16", Ids440, 0, {3, 0, 16, 2}, kIds440BadBorder},
    {"ids palette 2", Ids440, 0, {3, 0, 15, 2}, kIds440BadPalette},
    {"ids good", Ids440, 0, {3, 0, 15, 1}, kDone},
    {"bios equal colours", BiosVideo, 16, {5, 5, 640, 350, 1, 1}, kBiosSameColours},
    {"bios any differing colours", BiosVideo, 16, {-1, 200, 640, 350, 1, 1}, kDone},
};

TEST_F(DriverTest, StartReportsEachCheckInOrder) {
  for (const StartCase& c : kStartCases) {
    // Each row needs an unstarted driver: a refused type leaves Started as it was, so a 1 from an
    // earlier row would spoil the check for 0.
    pc::Reset();
    DrvReset();
    int16_t st = -1;
    DrvStart(c.type, c.mode, c.params.data(), st);
    EXPECT_EQ(st, c.status) << c.what;
    // Only a bad type leaves Started at 0. A bad mode or parameter still sets it to 1, so such a
    // start has to be closed.
    EXPECT_EQ(g_drv.Started, c.status == kBadDeviceType ? 0 : 1) << c.what;
  }
}

TEST_F(DriverTest, FailedCheckKeepsTheColoursAlreadyStored) {
  const int16_t p[] = {2, 0, 0, 2, 0};
  DrvStart(CgaDirect, 0, p, status);
  EXPECT_EQ(status, kCgaBadPalette);
  // Foreground 2 is binary 10 in two bits a dot; repeated for the four dots of a byte it gives
  // 10101010, or 0xAA. It was stored before palette 2 was refused.
  EXPECT_EQ(g_drv.ForeValue & 0xFF, 0xAA);
  EXPECT_EQ(g_drv.BackValue & 0xFF, 0x00);
}

// Started is 1 after this failure, yet the drawing calls report kNotStarted, so Started alone does
// not tell whether drawing is possible.
TEST_F(DriverTest, FailedStartLeavesNothingToDrawWithButCanBeClosed) {
  const int16_t bad[] = {3, 0, 0, 2, 0};  // palette 2: status 6
  DrvStart(CgaDirect, 0, bad, status);
  ASSERT_EQ(status, kCgaBadPalette);
  const auto before = Snapshot();
  DrvPlot(10, 10);
  EXPECT_EQ(status, kNotStarted);
  DrvLineTo(100, 100);
  EXPECT_EQ(status, kNotStarted);
  EXPECT_EQ(Snapshot(), before);
  const int16_t text[] = {7, 0, 0, 0, 1, 0, 0};
  DrvClose(CgaDirect, text);
  EXPECT_EQ(status, kDone);
  EXPECT_EQ(g_drv.Started, 0);
}

TEST_F(DriverTest, BadTypeWhileStartedKeepsTheDeviceAndTheStatusTarget) {
  Start(AllDevices()[1]);  // CgaDirect 0
  DrvMoveTo(100, 100);
  int16_t other = -1;
  const int16_t p[] = {0};
  // The refused start still takes over the status variable: later calls report into other, while
  // the CGA device stays usable.
  DrvStart(7, 0, p, other);
  EXPECT_EQ(other, kBadDeviceType);
  EXPECT_EQ(g_drv.Started, 1);
  // The current dot went back to (0, 0); a line from there lands there.
  DrvLineTo(3, 0);
  EXPECT_EQ(other, kDone);
  // The starting dot is not lit by the line, so (0, 0) is missing. A line still starting at (100,
  // 100) would give quite different dots.
  EXPECT_EQ(LitDots(), (Dots{{1, 0}, {2, 0}, {3, 0}}));
}

TEST_F(DriverTest, SuccessfulStartReportsZeroAfterAnotherStatus) {
  const Device& d = AllDevices()[1];
  Start(d);
  DrvPlot(700, 10);
  // The status must be nonzero here, or the check after the second start would prove nothing. That
  // start is made without a close in between.
  ASSERT_EQ(status, kPlotXClamped);
  DrvStart(d.type, d.mode, d.params.data(), status);
  EXPECT_EQ(status, kDone);
}

TEST_F(DriverTest, StartResetsDotStyleAndPatternButNotTheBackgroundFlag) {
  const Device& d = AllDevices()[2];
  Start(d);
  DrvMoveTo(5, 6);
  uint16_t old = 0;
  DrvSetLineStyle(0x1234, old);
  // Only the first row is 1 and the other fifteen are 0, so each of the sixteen rows has to change
  // to reach 0xFFFF.
  const uint16_t pattern[16] = {1};
  DrvSetFillPattern(pattern);
  DrvSetWriteMode(3, 1);
  DrvStart(d.type, d.mode, d.params.data(), status);
  EXPECT_EQ(g_drv.CurX, 0);
  EXPECT_EQ(g_drv.CurY, 0);
  EXPECT_EQ(g_drv.LineStyle, 0xFFFF);
  for (uint16_t row : g_drv.FillPattern) EXPECT_EQ(row, 0xFFFF);
  // The restart puts back the plain dot writer in place of the one for write mode 3, but the flag
  // set by the same DrvSetWriteMode call survives.
  EXPECT_EQ(g_drv.ops.CurrentDotWriter, g_drv.ops.Writers[kPutDot]);
  EXPECT_EQ(g_drv.BackgroundFlag, 1);
}

struct CloseCase {
  const char* what;
  int16_t type;
  // CgaDirect and Ids440 read foreground, background, border, intensity, columns, burst,
  // interlace. Z100 reads foreground, background, interlace, and BiosVideo has a single word.
  std::vector<int16_t> params;
  DrvStatus status;
};

// Z100 tests its interlace word first, the reverse of CgaDirect: {9, 0, 2} reports the interlace
// although foreground 9 is bad too. The Z100 colour rows therefore need interlace 0 or 1 to reach
// their own check.
const CloseCase kCloseCases[] = {
    {"bios", BiosVideo, {3}, kDone},
    {"cga good", CgaDirect, {7, 1, 4, 1, 1, 1, 1}, kDone},
    {"cga fore 16", CgaDirect, {16, 16, 16, 2, 2, 2, 2}, kCloseBadForeground},
    {"cga back 16", CgaDirect, {7, 16, 16, 2, 2, 2, 2}, kCloseBadBackground},
    {"cga equal before border", CgaDirect, {7, 7, 16, 2, 2, 2, 2}, kCloseSameColours},
    {"cga border 16", CgaDirect, {7, 0, 16, 2, 2, 2, 2}, kCloseBadBorder},
    {"cga intensity 2", CgaDirect, {7, 0, 0, 2, 2, 2, 2}, kCloseBadIntensity},
    {"cga columns 2", CgaDirect, {7, 0, 0, 0, 2, 2, 2}, kCloseBadColumns},
    {"cga burst 2", CgaDirect, {7, 0, 0, 0, 1, 2, 2}, kCloseBadBurst},
    {"cga interlace 2", CgaDirect, {7, 0, 0, 0, 1, 0, 2}, kCloseBadInterlace},
    {"ids good", Ids440, {7, 0, 0, 0, 1, 0, 0}, kDone},
    {"ids equal", Ids440, {7, 7, 0, 0, 1, 0, 0}, kCloseSameColours},
    {"ids interlace 2", Ids440, {7, 0, 0, 0, 1, 0, 2}, kCloseBadInterlace},
    {"z100 good", Z100, {7, 0, 1}, kDone},
    {"z100 fore 8", Z100, {9, 0, 0}, kZ100CloseBadForeground},
    {"z100 fore 8 before back 8", Z100, {9, 9, 0}, kZ100CloseBadForeground},
    {"z100 back 8", Z100, {0, 8, 0}, kZ100CloseBadBackground},
    {"z100 equal", Z100, {3, 3, 0}, kZ100CloseSameColours},
    {"z100 interlace 2 wins", Z100, {9, 0, 2}, kZ100CloseBadInterlace},
};

TEST_F(DriverTest, CloseReportsEachCheckInOrderAndAlwaysEndsTheStart) {
  const Device& cga = AllDevices()[1];
  for (const CloseCase& c : kCloseCases) {
    pc::Reset();
    DrvReset();
    Start(cga);  // the type given to the close need not be the one started
    testing::internal::CaptureStdout();
    DrvClose(c.type, c.params.data());
    // The capture ends before the expectations, so that a failure message is printed and not
    // swallowed with the device's text.
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, c.status) << c.what;
    // A close refused for its parameters still ends the start; only a bad device type leaves it
    // open.
    EXPECT_EQ(g_drv.Started, 0) << c.what;
  }
}

TEST_F(DriverTest, EveryDeviceStartsAndCloses) {
  const std::vector<int16_t> text = {7, 0, 0, 0, 1, 0, 0};
  const std::vector<int16_t> bios_text = {3};
  for (const Device& d : AllDevices()) {
    testing::internal::CaptureStdout();
    Start(d);
    // The seven words also serve Z100, which takes the first three as foreground 7, background 0,
    // interlace 0.
    DrvClose(d.type, d.type == BiosVideo ? bios_text.data() : text.data());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, kDone) << d.name;
    EXPECT_EQ(g_drv.Started, 0) << d.name;
  }
}

// Since the refused close leaves Started at 1, a second close with a proper type can still
// succeed.
TEST_F(DriverTest, CloseOfBadTypeStaysStartedAndSecondCloseReports18) {
  Start(AllDevices()[1]);
  const int16_t text[] = {7, 0, 0, 0, 1, 0, 0};
  DrvClose(5, text);
  EXPECT_EQ(status, kCloseBadDeviceType);
  EXPECT_EQ(g_drv.Started, 1);
  DrvClose(CgaDirect, text);
  EXPECT_EQ(status, kDone);
  DrvClose(CgaDirect, text);
  EXPECT_EQ(status, kNotStarted);
}

TEST_F(DriverTest, AfterCloseEntryPointsReport18AndDoNothing) {
  Start(AllDevices()[1]);
  const int16_t text[] = {7, 0, 0, 0, 1, 0, 0};
  DrvClose(CgaDirect, text);
  const auto before = Snapshot();
  const uint16_t fore = g_drv.ForeValue;
  // No dot has the coordinate -5, so any write to these outputs would show.
  int16_t col = -5, row = -5;
  DrvPlot(10, 10);
  EXPECT_EQ(status, kNotStarted);
  // The previous call left kNotStarted here; without clearing it, the next check would pass even
  // if DrvExtent reported nothing.
  status = 0;
  DrvExtent(col, row);
  EXPECT_EQ(status, kNotStarted);
  EXPECT_EQ(col, -5);
  EXPECT_EQ(row, -5);
  status = 0;
  DrvSetColor(1);
  EXPECT_EQ(status, kNotStarted);
  EXPECT_EQ(g_drv.ForeValue, fore);
  EXPECT_EQ(Snapshot(), before);
}

// No start has supplied a status variable, so StatusRef is null and the refusal can be seen only
// in LastStatus.
TEST_F(DriverTest, BeforeAnyStartNothingIsWrittenAnywhere) {
  DrvPlot(1, 1);
  EXPECT_EQ(g_drv.LastStatus, kNotStarted);
  EXPECT_EQ(g_drv.StatusRef, nullptr);
  const int16_t text[] = {7, 0, 0, 0, 1, 0, 0};
  DrvClose(CgaDirect, text);
  EXPECT_EQ(g_drv.LastStatus, kNotStarted);
}

}  // namespace
