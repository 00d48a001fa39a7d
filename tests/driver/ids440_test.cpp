// Ids440: the four-bank layout, its vertical steps, the start's programming
// and the close back to the adapter's text display.
#include "driver_fixture.h"

namespace {

// Checks Ids440 at 640 x 400: dot addresses in four banks at segment B000h, vertical steps,
// colours, and the order of port writes at start and close. The tests share these start words,
// which give foreground 3, background 1 and a colour select of 5 + 32. The close tests empty the
// port log after the start, so that only the close's own writes count.
const int16_t kStart[] = {3, 1, 5, 1};

struct Place {
  int16_t x, y;
  uint16_t offset;
  uint8_t mask;
};

const Place kPlaces[] = {
    {0, 399, 0x8000, 0xC0},  // line 0: bank 2
    {0, 398, 0xC000, 0xC0},  // line 1: bank 3
    {0, 397, 0x0000, 0xC0},  // line 2: bank 0
    {0, 396, 0x4000, 0xC0},  // line 3: bank 1
    {0, 395, 0x80A0, 0xC0},  // line 4: bank 2, next 160 bytes
    {639, 0, 0x4000 + 99 * 160 + 159, 0x03},
    {6, 399, 0x8001, 0x0C},
};

TEST_F(DriverTest, Ids440LocatesDotsInFourBanks) {
  DrvStart(Ids440, 0, kStart, status);
  ASSERT_EQ(status, kDone);
  for (const Place& p : kPlaces) {
    DrvMoveTo(p.x, p.y);
    EXPECT_EQ(g_drv.DotSegment, 0xB000);
    EXPECT_EQ(Hex(g_drv.DotAddress), Hex(p.offset)) << p.x << "," << p.y;
    EXPECT_EQ(Hex(g_drv.DotMask), Hex(p.mask)) << p.x << "," << p.y;
  }
}

TEST_F(DriverTest, Ids440VerticalStepsChangeBank) {
  DrvStart(Ids440, 0, kStart, status);
  DrvMoveTo(0, 395);
  g_drv.ops.StepUp();
  EXPECT_EQ(Hex(g_drv.DotAddress), Hex(0x4000));
  EXPECT_EQ(g_drv.CurY, 396);
  g_drv.ops.StepDown();
  EXPECT_EQ(Hex(g_drv.DotAddress), Hex(0x80A0));
  EXPECT_EQ(g_drv.CurY, 395);
}

TEST_F(DriverTest, Ids440StartProgramsTheCard) {
  // A mark in the last byte of the segment, to show that the clear gets that far.
  pc::Poke(0xB000, 0xFFFF, 0x12);
  DrvStart(Ids440, 0, kStart, status);
  ASSERT_EQ(status, kDone);
  std::vector<std::pair<uint16_t, uint8_t>> expected = {{0x3D8, 0x23}};
  const uint8_t regs[] = {0x71, 0x50, 0x5A, 0x0A, 0x7F, 0x06, 0x64, 0x70, 0x03, 0x02, 0x06, 0x07};
  for (int r = 11; r >= 0; --r) {
    expected.push_back({0x3D0, static_cast<uint8_t>(r)});
    expected.push_back({0x3D1, regs[r]});
  }
  expected.push_back({0x3D9, 5 + 32});
  // 3DFh is written while the display is still blanked; the write to 3D8h that shows the picture
  // comes last.
  expected.push_back({0x3DF, 0x16});
  expected.push_back({0x3D8, 0x2B});
  std::vector<std::pair<uint16_t, uint8_t>> writes;
  for (const pc::PortWrite& w : pc::PortLog()) writes.push_back({w.port, w.value});
  EXPECT_EQ(writes, expected);
  EXPECT_EQ(pc::Peek(0xB000, 0x0000), 0x55);  // background 1, all 64 KB
  EXPECT_EQ(pc::Peek(0xB000, 0xFFFF), 0x55);
}

TEST_F(DriverTest, Ids440ColoursAreThoseOfTheAdapter) {
  DrvStart(Ids440, 0, kStart, status);
  DrvSetColor(6);
  EXPECT_EQ(status, kFourColourReduced);
  EXPECT_EQ(g_drv.ForeValue & 0xFF, 0xAA);
  // Only the low two bits count, so 4 becomes 0 and is stored as 00h, with the reduction reported.
  DrvSetBackground(4);
  EXPECT_EQ(status, kFourColourReduced);
  EXPECT_EQ(g_drv.BackValue & 0xFF, 0x00);
}

TEST_F(DriverTest, Ids440CloseRestoresTextAtB800AndLeaves400Lines) {
  DrvStart(Ids440, 0, kStart, status);
  pc::ClearPortLog();
  const int16_t text[] = {7, 1, 0, 0, 1, 0, 0};
  DrvClose(Ids440, text);
  EXPECT_EQ(status, kDone);
  EXPECT_EQ(pc::Peek(0xB800, 1), 0x17);
  EXPECT_EQ(pc::Peek(0xB000, 1), 0x55);  // the card's memory is not the text screen
  ASSERT_FALSE(pc::PortLog().empty());
  // 3DFh goes back to 00h as the very last write, after the text display is set up.
  EXPECT_EQ(pc::PortLog().back().port, 0x3DF);
  EXPECT_EQ(pc::PortLog().back().value, 0x00);
}

TEST_F(DriverTest, Ids440FailedCloseKeeps400LineMode) {
  DrvStart(Ids440, 0, kStart, status);
  pc::ClearPortLog();
  // Words 0 and 1 are the same colour. The close refuses this before its first port write, so the
  // ports below still read as the start left them.
  const int16_t text[] = {7, 7, 0, 0, 1, 0, 0};
  DrvClose(Ids440, text);
  EXPECT_EQ(status, kCloseSameColours);
  EXPECT_TRUE(pc::PortLog().empty());
  EXPECT_EQ(pc::In(0x3DF), 0x16);
  EXPECT_EQ(pc::In(0x3D8), 0x2B);
}

}  // namespace
