// Z100: the three planes, colour writes, clears, register sets, and the
// console sequences of start and close.
#include "driver_fixture.h"

namespace {

uint8_t PlaneByte(uint16_t segment, uint16_t offset) { return pc::Peek(segment, offset); }

// Line y counts up from the bottom, so the offset is (last line - y) * 128 + x / 8 and the mask is
// 0x80 >> (x % 8). In mode 0 the last line is 239: dot 10,238 gives 128 + 1, with mask 0x80 >> 2 =
// 0x20. Mode 1 counts from 479 instead.
TEST_F(DriverTest, Z100LocatesDotsInBothModes) {
  struct Case {
    int16_t mode, x, y;
    uint16_t offset;
    uint8_t mask;
  };
  const Case cases[] = {
      {0, 0, 239, 0x0000, 0x80},
      {0, 639, 0, 239 * 128 + 79, 0x01},
      {0, 10, 238, 128 + 1, 0x20},
      {1, 0, 0, 479 * 128, 0x80},
      {1, 639, 479, 79, 0x01},
  };
  for (const Case& c : cases) {
    const int16_t p[] = {7, 0, 0};
    // Starting the driver prints a console sequence; capturing and dropping it keeps it out of the
    // test's own output.
    testing::internal::CaptureStdout();
    DrvStart(Z100, c.mode, p, status);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(status, kDone);
    DrvMoveTo(c.x, c.y);
    EXPECT_EQ(Hex(g_drv.DotAddress), Hex(c.offset)) << c.mode << " " << c.x << "," << c.y;
    EXPECT_EQ(Hex(g_drv.DotMask), Hex(c.mask)) << c.mode << " " << c.x << "," << c.y;
  }
}

TEST_F(DriverTest, Z100StepsMoveByLinesOf128Bytes) {
  const int16_t p[] = {7, 0, 0};
  testing::internal::CaptureStdout();
  DrvStart(Z100, 0, p, status);
  testing::internal::GetCapturedStdout();
  // x = 7 is the last bit of its byte, so one step right has to carry into the next byte with the
  // mask wrapping to 0x80, and one step left has to undo both.
  DrvMoveTo(7, 100);
  const uint16_t at = g_drv.DotAddress;
  g_drv.ops.StepUp();
  EXPECT_EQ(g_drv.DotAddress, at - 128);
  g_drv.ops.StepDown();
  g_drv.ops.StepDown();
  EXPECT_EQ(g_drv.DotAddress, at + 128);
  // Undoes the second StepDown, so the sideways steps start again from `at`.
  g_drv.ops.StepUp();
  g_drv.ops.StepRight();
  EXPECT_EQ(g_drv.DotAddress, at + 1);
  EXPECT_EQ(g_drv.DotMask, 0x80);
  g_drv.ops.StepLeft();
  EXPECT_EQ(g_drv.DotAddress, at);
  EXPECT_EQ(g_drv.DotMask, 0x01);
}

// Colour bit 1 lives in plane C000, bit 2 in E000 and bit 4 in D000, so 5 sets C000 and D000, and
// its inverse 2 sets E000 alone.
TEST_F(DriverTest, Z100ColourFiveSetsTwoPlanesAndInvertsToTwo) {
  const int16_t p[] = {5, 0, 0};
  testing::internal::CaptureStdout();
  DrvStart(Z100, 0, p, status);
  testing::internal::GetCapturedStdout();
  // 0x55 has bit 7 clear and bit 6 set, so the first plot shows that bits get set and the second
  // that stale bits get cleared, with the neighbouring dots untouched.
  for (uint16_t seg : {0xC000, 0xD000, 0xE000}) pc::Poke(seg, 0, 0x55);
  DrvPlot(0, 239);  // bit 7 of offset 0
  EXPECT_EQ(Hex(PlaneByte(0xC000, 0)), Hex(0xD5));
  EXPECT_EQ(Hex(PlaneByte(0xD000, 0)), Hex(0xD5));
  EXPECT_EQ(Hex(PlaneByte(0xE000, 0)), Hex(0x55));
  EXPECT_EQ(g_drv.ops.ReadDot(), 5);
  g_drv.ops.Writers[kInvertDot]();
  EXPECT_EQ(g_drv.ops.ReadDot(), 2);
  DrvSetColor(2);
  DrvPlot(1, 239);  // bit 6, set only in E000
  EXPECT_EQ(Hex(PlaneByte(0xC000, 0)), Hex(0x15));
  EXPECT_EQ(Hex(PlaneByte(0xD000, 0)), Hex(0x15));
  EXPECT_EQ(Hex(PlaneByte(0xE000, 0)), Hex(0xD5));
}

TEST_F(DriverTest, Z100ColoursAreReducedModulo8) {
  const int16_t p[] = {7, 0, 0};
  testing::internal::CaptureStdout();
  DrvStart(Z100, 1, p, status);
  testing::internal::GetCapturedStdout();
  // 9 % 8 = 1 is still put to use; the status only reports the reduction. The next colour in range
  // sets the status back to kDone.
  DrvSetColor(9);
  EXPECT_EQ(status, kZ100ForegroundReduced);
  EXPECT_EQ(g_drv.ForeValue, 1);
  DrvSetColor(7);
  EXPECT_EQ(status, kDone);
  EXPECT_EQ(g_drv.ForeValue, 7);
  DrvSetBackground(14);
  EXPECT_EQ(status, kZ100BackgroundReduced);
  EXPECT_EQ(g_drv.BackValue, 6);
}

TEST_F(DriverTest, Z100StartHidesTheCursorClearsAndProgramsTheController) {
  // `regs` is indexed by register number. In mode 0 the third parameter shows up in register 8;
  // mode 1 expects 0x03 there even when that parameter is 9.
  struct Case {
    int16_t mode;
    std::vector<int16_t> params;
    std::vector<uint8_t> regs;
    uint16_t height;
  };
  const Case cases[] = {
      {0, {1, 6, 1}, {0x71, 0x50, 0x59, 0x39, 0x0F, 0x02, 0x0F, 0x0F, 0x01, 0x0F}, 240},
      {0, {1, 6, 0}, {0x71, 0x50, 0x59, 0x39, 0x0F, 0x02, 0x0F, 0x0F, 0x00, 0x0F}, 240},
      {1, {1, 6, 9}, {0x6F, 0x50, 0x58, 0x39, 0x1F, 0x06, 0x1E, 0x1E, 0x03, 0x0E}, 480},
  };
  for (const Case& c : cases) {
    // Each case needs a fresh machine and driver, since the port log is compared as a whole.
    pc::Reset();
    DrvReset();
    testing::internal::CaptureStdout();
    DrvStart(Z100, c.mode, c.params.data(), status);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\x1bx5");
    ASSERT_EQ(status, kDone);
    std::vector<std::pair<uint16_t, uint8_t>> expected = {{0xD8, 0x77}};
    // Each register takes two writes, its number to 0xDC and then its value to 0xDD, going from 9
    // down to 0 between the two writes to 0xD8. Comparing whole vectors makes an extra, lost or
    // reordered write fail.
    for (int r = 9; r >= 0; --r) {
      expected.push_back({0xDC, static_cast<uint8_t>(r)});
      expected.push_back({0xDD, c.regs[static_cast<size_t>(r)]});
    }
    expected.push_back({0xD8, 0x78});
    std::vector<std::pair<uint16_t, uint8_t>> writes;
    for (const pc::PortWrite& w : pc::PortLog()) writes.push_back({w.port, w.value});
    EXPECT_EQ(writes, expected) << c.mode;
    EXPECT_EQ(g_drv.ops.Height, c.height);
    // Background 6: planes E000 and D000 full, C000 empty, all 64 KB.
    EXPECT_EQ(PlaneByte(0xC000, 0xFFFF), 0x00);
    // Offset 0xFFFF lies past the last displayed byte, 479 * 128 + 79 = 61391 in mode 1, so this
    // also covers the part of the plane that is never shown.
    EXPECT_EQ(PlaneByte(0xE000, 0xFFFF), 0xFF);
    EXPECT_EQ(PlaneByte(0xD000, 0x0000), 0xFF);
  }
}

TEST_F(DriverTest, Z100CloseResetsTheConsole) {
  // `params` holds foreground, background and interlace. Equal or out-of-range colours fall back
  // to 70 in the console text, while a bad interlace value keeps the colours and only changes the
  // status.
  struct Case {
    std::vector<int16_t> params;
    std::string console;
    DrvStatus status;
    bool interlace;
  };
  // The literals are split before E because E is a hex digit and would otherwise be taken into the
  // \x1b escape.
  const Case cases[] = {
      {{2, 4, 0}, "\x1bz\x1bm42\x1b" "E", kDone, false},
      {{7, 0, 1}, "\x1bz\x1bm70\x1b" "E", kDone, true},
      {{1, 6, 0}, "\x1bz\x1bm16\x1b" "E", kDone, false},
      {{3, 3, 0}, "\x1bz\x1bm70\x1b" "E", kZ100CloseSameColours, false},
      {{9, 0, 0}, "\x1bz\x1bm70\x1b" "E", kZ100CloseBadForeground, false},
      {{0, 8, 1}, "\x1bz\x1bm70\x1b" "E", kZ100CloseBadBackground, true},
      {{2, 4, 2}, "\x1bz\x1bm42\x1b" "E", kZ100CloseBadInterlace, false},
  };
  for (const Case& c : cases) {
    pc::Reset();
    DrvReset();
    const int16_t p[] = {7, 0, 0};
    testing::internal::CaptureStdout();
    DrvStart(Z100, 0, p, status);
    testing::internal::GetCapturedStdout();
    // Drops the register writes made by the start, leaving only those of the close to compare.
    pc::ClearPortLog();
    testing::internal::CaptureStdout();
    DrvClose(Z100, c.params.data());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.console) << c.params[0] << c.params[1];
    EXPECT_EQ(status, c.status);
    std::vector<std::pair<uint16_t, uint8_t>> writes;
    for (const pc::PortWrite& w : pc::PortLog()) writes.push_back({w.port, w.value});
    using Writes = std::vector<std::pair<uint16_t, uint8_t>>;
    // Interlace 1 writes 1 to register 8, even when the background was refused; the other cases
    // must touch no port at all.
    const Writes expected = c.interlace ? Writes{{0xDC, 8}, {0xDD, 1}} : Writes{};
    EXPECT_EQ(writes, expected);
  }
}

}  // namespace
