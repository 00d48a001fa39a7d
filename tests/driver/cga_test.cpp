// CgaDirect: dot addresses and masks, steps, colours, the start's
// programming and the text display the close restores.
#include "driver_fixture.h"

namespace {

// Starts CgaDirect in mode 0 (320 x 200, four colours) or mode 1 (640 x 200, two colours) and
// compares the dot state in g_drv, the bytes at segment B800h and the log of port writes with
// known values. Tables of cases drive many of the tests, and each case starts the device again. A
// test that compares the log needs it to hold the writes of one call alone, so it begins from a
// reset or empties the log between the start and the close.
struct Place {
  int16_t mode, x, y;
  uint16_t offset;
  uint8_t mask;
};

const Place kPlaces[] = {
    {0, 0, 199, 0x0000, 0xC0},  // top line, first bank
    {0, 0, 198, 0x2000, 0xC0},  // line 1, odd bank
    {0, 0, 197, 0x0050, 0xC0},  // line 2: 80 bytes on
    {0, 319, 0, 0x3F3F, 0x03},  // 2000h + 99 * 80 + 79
    {0, 5, 199, 0x0001, 0x30},
    {0, 6, 199, 0x0001, 0x0C},
    {1, 639, 199, 0x004F, 0x01},
    {1, 8, 198, 0x2001, 0x80},
    {1, 3, 0, 0x3EF0, 0x10},  // 2000h + 99 * 80
};

TEST_F(DriverTest, CgaLocatesDots) {
  for (const Place& p : kPlaces) {
    // Mode 0 reads five start words and mode 1 only two, so the array has to be chosen along with
    // the mode.
    const int16_t params0[] = {3, 0, 0, 1, 0}, params1[] = {15, 0};
    DrvStart(CgaDirect, p.mode, p.mode == 0 ? params0 : params1, status);
    DrvMoveTo(p.x, p.y);
    EXPECT_EQ(g_drv.DotSegment, 0xB800);
    EXPECT_EQ(Hex(g_drv.DotAddress), Hex(p.offset)) << p.mode << " " << p.x << "," << p.y;
    EXPECT_EQ(Hex(g_drv.DotMask), Hex(p.mask)) << p.mode << " " << p.x << "," << p.y;
  }
}

struct Step {
  int16_t mode, x, y;
  // Points to the member of DeviceOps, not to a routine, so the call goes through whatever the
  // start has put into g_drv.ops.
  DotFn DeviceOps::*step;
  uint16_t offset;
  uint8_t mask;
};

const Step kSteps[] = {
    {1, 7, 100, &DeviceOps::StepRight, 0x2000 + 49 * 80 + 1, 0x80},  // into the next byte
    {1, 8, 100, &DeviceOps::StepLeft, 0x2000 + 49 * 80 + 0, 0x01},
    {0, 3, 199, &DeviceOps::StepRight, 0x0001, 0xC0},
    {0, 4, 199, &DeviceOps::StepLeft, 0x0000, 0x03},
    {0, 0, 198, &DeviceOps::StepUp, 0x0000, 0xC0},   // line 1 to 0: same pair
    {0, 0, 197, &DeviceOps::StepUp, 0x2000, 0xC0},   // line 2 to 1: back 80, odd bank
    {0, 0, 199, &DeviceOps::StepDown, 0x2000, 0xC0}, // line 0 to 1
    {0, 0, 198, &DeviceOps::StepDown, 0x0050, 0xC0}, // line 1 to 2
};

TEST_F(DriverTest, CgaStepsKeepAddressAndMask) {
  for (const Step& s : kSteps) {
    const int16_t params0[] = {3, 0, 0, 1, 0}, params1[] = {15, 0};
    DrvStart(CgaDirect, s.mode, s.mode == 0 ? params0 : params1, status);
    DrvMoveTo(s.x, s.y);
    (g_drv.ops.*s.step)();
    EXPECT_EQ(Hex(g_drv.DotAddress), Hex(s.offset)) << s.mode << " " << s.x << "," << s.y;
    EXPECT_EQ(Hex(g_drv.DotMask), Hex(s.mask)) << s.mode << " " << s.x << "," << s.y;
  }
}

// The stored byte repeats the colour for every dot in it, so a write needs only the mask. In mode
// 0 the low two bits count: 6 becomes 2, binary 10 four times, AAh. A reduced colour is still
// stored; the status only reports the reduction.
struct Colour {
  int16_t mode;
  bool background;
  int16_t colour;
  uint8_t stored;
  DrvStatus status;
};

const Colour kColours[] = {
    {0, false, 2, 0xAA, kDone}, {0, false, 6, 0xAA, kFourColourReduced}, {0, true, 1, 0x55, kDone},
    {0, true, 7, 0xFF, kFourColourReduced}, {0, false, -1, 0xFF, kFourColourReduced}, {1, false, 1, 0xFF, kDone},
    {1, false, 3, 0xFF, kTwoColourForeground}, {1, true, 2, 0x00, kTwoColourBackground}, {1, true, 1, 0xFF, kDone},
};

TEST_F(DriverTest, CgaColoursAreReducedAndStoredAsBytes) {
  for (const Colour& c : kColours) {
    const int16_t params0[] = {3, 0, 0, 1, 0}, params1[] = {15, 0};
    DrvStart(CgaDirect, c.mode, c.mode == 0 ? params0 : params1, status);
    if (c.background) {
      DrvSetBackground(c.colour);
    } else {
      DrvSetColor(c.colour);
    }
    EXPECT_EQ(status, c.status) << c.mode << " " << c.colour;
    const uint16_t v = c.background ? g_drv.BackValue : g_drv.ForeValue;
    // The stored values are 16 bits wide; the low byte alone is compared.
    EXPECT_EQ(Hex(v & 0xFF), Hex(c.stored)) << c.mode << " " << c.colour;
  }
}

TEST_F(DriverTest, CgaDotWritesMergeUnderTheMask) {
  const int16_t p[] = {2, 1, 0, 1, 0};
  DrvStart(CgaDirect, 0, p, status);
  ASSERT_EQ(pc::Peek(0xB800, 0x1234), 0x55);  // cleared to background 1
  // Dot 1 of the byte has mask 30h: 55h keeps 45h outside the mask and takes 20h from AAh, which
  // gives 65h.
  DrvPlot(1, 199);
  EXPECT_EQ(pc::Peek(0xB800, 0), 0x65);  // 01 10 01 01
  EXPECT_EQ(g_drv.ops.ReadDot(), 2);
  // Mode 3 inverts under the mask, so 65h xor 30h brings back the 55h from before the first plot.
  DrvSetWriteMode(3, 0);
  DrvPlot(1, 199);
  EXPECT_EQ(pc::Peek(0xB800, 0), 0x55);
}

// Port writes of the start: blank, CRT controller R11 down to R0, colour
// select, clear, show.
std::vector<std::pair<uint16_t, uint8_t>> Writes() {
  std::vector<std::pair<uint16_t, uint8_t>> w;
  for (const pc::PortWrite& p : pc::PortLog()) w.push_back({p.port, p.value});
  return w;
}

// Expected writes for a set of CRT controller registers: the number to the index port, then the
// value to the data port, from the last register down to R0. regs[r] belongs to register r. The
// counter is signed so that the loop can end below 0.
std::vector<std::pair<uint16_t, uint8_t>> CrtcWrites(uint16_t index, uint16_t data,
                                                     std::vector<uint8_t> regs) {
  std::vector<std::pair<uint16_t, uint8_t>> w;
  for (int r = static_cast<int>(regs.size()) - 1; r >= 0; --r) {
    w.push_back({index, static_cast<uint8_t>(r)});
    w.push_back({data, regs[static_cast<size_t>(r)]});
  }
  return w;
}

TEST_F(DriverTest, CgaStartProgramsTheAdapter) {
  struct Case {
    int16_t mode;
    std::vector<int16_t> params;
    // show is blank with 08h added. The last start word sets r8: 0 gives 02h, 1 gives 01h. In mode
    // 0 the fourth word adds 32 to the colour select, so 9 becomes 41.
    uint8_t blank, show, colour_select, r8;
  };
  const Case cases[] = {
      {0, {3, 1, 9, 1, 0}, 0x02, 0x0A, 9 + 32, 0x02},
      {0, {3, 1, 9, 0, 1}, 0x02, 0x0A, 9, 0x01},
      {1, {12, 1}, 0x16, 0x1E, 12, 0x01},
      {1, {12, 0}, 0x16, 0x1E, 12, 0x02},
  };
  for (const Case& c : cases) {
    pc::Reset();
    DrvReset();
    DrvStart(CgaDirect, c.mode, c.params.data(), status);
    ASSERT_EQ(status, kDone);
    auto expected = std::vector<std::pair<uint16_t, uint8_t>>{{0x3D8, c.blank}};
    // Both modes load the same twelve values apart from R8.
    for (auto w : CrtcWrites(0x3D0, 0x3D1, {0x38, 0x28, 0x2D, 0x0A, 0x7F, 0x06, 0x64, 0x70, c.r8,
                                            0x01, 0x06, 0x07}))
      expected.push_back(w);
    expected.push_back({0x3D9, c.colour_select});
    expected.push_back({0x3D8, c.show});
    EXPECT_EQ(Writes(), expected) << c.mode;
  }
}

TEST_F(DriverTest, CgaStartClearsAllSixteenKilobytes) {
  // The last byte that the clear must reach. It lies past the dots, since each 8192-byte bank uses
  // only 100 * 80 = 8000 bytes.
  pc::Poke(0xB800, 0x3FFF, 0x12);
  pc::Poke(0xB800, 0x4000, 0x34);  // beyond the adapter's memory
  const int16_t p[] = {0, 2, 0, 0, 0};
  DrvStart(CgaDirect, 0, p, status);
  EXPECT_EQ(pc::Peek(0xB800, 0x0000), 0xAA);
  EXPECT_EQ(pc::Peek(0xB800, 0x3FFF), 0xAA);
  EXPECT_EQ(pc::Peek(0xB800, 0x4000), 0x34);
}

// Mode 1 takes no colours at start: the stored values of the last
// SetForeground/SetBackground stay and the clear uses the kept one.
TEST_F(DriverTest, CgaMode1StartKeepsTheStoredValues) {
  const int16_t p0[] = {1, 2, 0, 0, 0}, p1[] = {15, 0};
  // Leaves colours 1 and 2 stored as 55h and AAh for the second start to find.
  DrvStart(CgaDirect, 0, p0, status);
  DrvStart(CgaDirect, 1, p1, status);
  ASSERT_EQ(status, kDone);
  EXPECT_EQ(g_drv.ForeValue, 0x55);
  EXPECT_EQ(g_drv.BackValue, 0xAA);
  EXPECT_EQ(pc::Peek(0xB800, 0x0000), 0xAA);
  EXPECT_EQ(pc::Peek(0xB800, 0x3FFF), 0xAA);
  DrvPlot(0, 199);  // 0x55 merged under mask 80h: bit 7 clear
  EXPECT_EQ(pc::Peek(0xB800, 0x0000), 0x2A);
}

TEST_F(DriverTest, CgaCloseSetsUpTheTextDisplay) {
  struct Case {
    std::vector<int16_t> params;
    // The attribute is word 1 * 16 + word 0: 1 and 14 give 1Eh. The colour select is word 2, plus
    // 16 when word 3 is 1: 4 + 16 = 14h. Word 4 chooses 80 or 40 columns, seen in R1 as 50h or
    // 28h.
    uint8_t mode_control, colour_select, attribute;
    std::vector<uint8_t> crtc;
  };
  const Case cases[] = {
      {{14, 1, 4, 1, 1, 0, 0}, 0x21, 0x14, 0x1E,
       {0x71, 0x50, 0x5A, 0x0A, 0x1F, 0x06, 0x19, 0x1C, 0x02, 0x07, 0x06, 0x07}},
      {{7, 0, 2, 0, 0, 1, 1}, 0x24, 0x02, 0x07,
       {0x38, 0x28, 0x2D, 0x0A, 0x1F, 0x06, 0x19, 0x1C, 0x01, 0x07, 0x06, 0x07}},
  };
  for (const Case& c : cases) {
    pc::Reset();
    DrvReset();
    Start(AllDevices()[1]);
    // Drops the writes of the start, so that the comparison below sees the close alone.
    pc::ClearPortLog();
    pc::Poke(0xB800, 4000, 0x5A);
    DrvClose(CgaDirect, c.params.data());
    ASSERT_EQ(status, kDone);
    auto expected = std::vector<std::pair<uint16_t, uint8_t>>{{0x3D8, c.mode_control},
                                                               {0x3D9, c.colour_select}};
    for (auto w : CrtcWrites(0x3D0, 0x3D1, c.crtc)) expected.push_back(w);
    // The display is turned on last, by adding 08h, once all the registers are loaded.
    expected.push_back({0x3D8, static_cast<uint8_t>(c.mode_control | 0x08)});
    EXPECT_EQ(Writes(), expected);
    // 2000 cells of space and attribute, also for 40 columns.
    EXPECT_EQ(pc::Peek(0xB800, 0), 0x20);
    EXPECT_EQ(pc::Peek(0xB800, 1), c.attribute);
    EXPECT_EQ(pc::Peek(0xB800, 3998), 0x20);
    EXPECT_EQ(pc::Peek(0xB800, 3999), c.attribute);
    EXPECT_EQ(pc::Peek(0xB800, 4000), 0x5A);  // nothing beyond the cells
  }
}

TEST_F(DriverTest, CgaCloseWithBadInterlaceLeavesTheDisplayBlanked) {
  Start(AllDevices()[1]);
  pc::ClearPortLog();
  // The last word may be 0 or 1. The 2 is reported after the fill and the first two port writes,
  // so no register is loaded and 08h is never added.
  const int16_t text[] = {7, 0, 0, 0, 1, 0, 2};
  DrvClose(CgaDirect, text);
  EXPECT_EQ(status, kCloseBadInterlace);
  EXPECT_EQ(Writes(), (std::vector<std::pair<uint16_t, uint8_t>>{{0x3D8, 0x21}, {0x3D9, 0x00}}));
  EXPECT_EQ(pc::Peek(0xB800, 1), 0x07);  // the screen was filled first
}

TEST_F(DriverTest, CgaCloseWithBadWordTouchesNothing) {
  Start(AllDevices()[1]);
  pc::ClearPortLog();
  const auto before = Snapshot();
  // Word 5 is the bad one here, and it is refused before the first write to memory or ports.
  const int16_t text[] = {7, 0, 0, 0, 1, 2, 0};
  DrvClose(CgaDirect, text);
  EXPECT_EQ(status, kCloseBadBurst);
  EXPECT_TRUE(pc::PortLog().empty());
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(DriverTest, CgaCloseAfterAnotherDeviceStillWritesTheTextAtB800) {
  const int16_t p[] = {7, 0, 0};
  testing::internal::CaptureStdout();
  // Leaves the driver set up for another device; the close has to use B800h and not what this
  // start left behind.
  DrvStart(Z100, 0, p, status);
  testing::internal::GetCapturedStdout();
  const int16_t text[] = {7, 1, 0, 0, 1, 0, 0};
  DrvClose(CgaDirect, text);
  EXPECT_EQ(status, kDone);
  EXPECT_EQ(pc::Peek(0xB800, 3999), 0x17);
  EXPECT_EQ(pc::Peek(0x0000, 1), 0x00);  // low memory untouched
}

}  // namespace
