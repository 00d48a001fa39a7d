// The BIOS video services: dots per mode, exclusive or, clipping, pages,
// what a mode set clears.
#include <gtest/gtest.h>

#include <cstdint>

#include "pc/pc.h"

namespace {

class BiosVideo : public ::testing::Test {
 protected:
  void SetUp() override { pc::Reset(); }
};

TEST_F(BiosVideo, WritesAndCombinesDotsByMode) {
  struct Case {
    uint8_t mode;
    uint8_t first, second;  // written in turn to the same dot
    uint8_t expected;
  } const cases[] = {
      {0x04, 3, 0x81, 2},     // 11 xor 01
      {0x04, 2, 0x83, 1},
      {0x04, 1, 0xFF, 2},     // FFh inverts both bits
      {0x04, 7, 0x00, 0},     // colour reduced to its 2 bits
      {0x06, 1, 0x81, 0},
      {0x10, 5, 0x8F, 10},
      {0x10, 0, 0xFF, 15},    // FFh inverts every bit of the dot
      {0x10, 0x1C, 0x00, 0},  // colour reduced to 4 bits, then replaced
      {0x10, 12, 3, 3},       // without bit 7 the dot is replaced
      {0x0D, 9, 0x89, 0},
  };
  for (const Case& c : cases) {
    pc::BiosSetMode(c.mode);
    pc::BiosWriteDot(c.first, 0, 17, 9);
    pc::BiosWriteDot(c.second, 0, 17, 9);
    EXPECT_EQ(pc::BiosReadDot(0, 17, 9), c.expected)
        << "mode " << int(c.mode) << ": " << int(c.first) << " then " << int(c.second);
    EXPECT_EQ(pc::BiosReadDot(0, 16, 9), 0) << "neighbour, mode " << int(c.mode);
    EXPECT_EQ(pc::BiosReadDot(0, 18, 9), 0) << "neighbour, mode " << int(c.mode);
  }
}

TEST_F(BiosVideo, Mode4KeepsItsDotsInTheAdapterMemory) {
  pc::BiosSetMode(4);
  pc::BiosWriteDot(2, 0, 0, 0);    // line 0: B800:0000, bits 7-6
  pc::BiosWriteDot(3, 0, 5, 1);    // line 1: second bank, byte 1, bits 5-4
  pc::BiosWriteDot(1, 0, 319, 2);  // line 2: 80 bytes on, byte 79, bits 1-0
  EXPECT_EQ(pc::Peek(0xB800, 0x0000), 0x80);
  EXPECT_EQ(pc::Peek(0xB800, 0x2001), 0x30);
  EXPECT_EQ(pc::Peek(0xB800, 0x0050 + 79), 0x01);
}

TEST_F(BiosVideo, DotsOffTheScreenOrPageAreIgnored) {
  struct Case {
    uint8_t mode;
    uint8_t page;
    uint16_t column, row;
  } const cases[] = {
      {0x04, 0, 320, 0}, {0x04, 0, 0, 200}, {0x04, 0, 0xFFFF, 0xFFFF},
      {0x10, 0, 640, 0}, {0x10, 0, 0, 350}, {0x10, 2, 0, 0},
      {0x03, 0, 0, 0},   // text mode: no dots
  };
  for (const Case& c : cases) {
    pc::Reset();
    pc::BiosSetMode(c.mode);
    pc::Picture before, after;
    pc::MonitorPicture(before);
    pc::BiosWriteDot(15, c.page, c.column, c.row);
    pc::MonitorPicture(after);
    EXPECT_EQ(before.rgb, after.rgb) << "mode " << int(c.mode) << " at " << c.column << "," << c.row;
    EXPECT_EQ(pc::BiosReadDot(c.page, c.column, c.row), 0);
  }
}

TEST_F(BiosVideo, ModeSetClearsTheScreenUnlessBit7IsSet) {
  pc::BiosSetMode(0x10);
  pc::BiosWriteDot(9, 0, 639, 349);
  pc::BiosSetMode(0x90);
  EXPECT_EQ(pc::BiosMode(), 0x10);
  EXPECT_EQ(pc::BiosReadDot(0, 639, 349), 9);
  pc::BiosSetMode(0x10);
  EXPECT_EQ(pc::BiosReadDot(0, 639, 349), 0);

  pc::BiosSetMode(4);
  pc::BiosWriteDot(3, 0, 100, 100);
  pc::BiosSetMode(3);  // text: every cell a blank in light grey on black
  EXPECT_EQ(pc::Peek(0xB800, 0), 0x20);
  EXPECT_EQ(pc::Peek(0xB800, 1), 0x07);
  EXPECT_EQ(pc::Peek(0xB800, 0x3FFF), 0x07);
}

TEST_F(BiosVideo, ModesItLacksAreIgnored) {
  pc::BiosSetMode(0x10);
  pc::BiosWriteDot(4, 0, 1, 1);
  pc::BiosSetMode(0x13);
  EXPECT_EQ(pc::BiosMode(), 0x10);
  EXPECT_EQ(pc::BiosReadDot(0, 1, 1), 4);
}

TEST_F(BiosVideo, PagesAreSeparateAndTheSelectedOneIsShown) {
  pc::BiosSetMode(0x10);
  pc::BiosWriteDot(14, 1, 3, 4);
  EXPECT_EQ(pc::BiosReadDot(0, 3, 4), 0);
  EXPECT_EQ(pc::BiosReadDot(1, 3, 4), 14);
  pc::Picture p;
  pc::MonitorPicture(p);
  EXPECT_EQ(p.rgb[(4 * 640 + 3) * 3], 0);
  pc::BiosSetPage(1);
  EXPECT_EQ(pc::BiosPage(), 1);
  pc::MonitorPicture(p);
  EXPECT_EQ(p.rgb[(4 * 640 + 3) * 3], 0xFF);  // yellow FFFF55
  pc::BiosSetPage(2);                          // mode 16 has two pages
  EXPECT_EQ(pc::BiosPage(), 1);
  pc::BiosSetMode(0x10);
  EXPECT_EQ(pc::BiosPage(), 0);
}

}  // namespace
