// The monitor's picture per display: size and the colour of chosen dots,
// from memory and ports set by hand as the driver sets them.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "pc/pc.h"

namespace {

struct Dot {
  int x, y;  // y counted from the top line
  uint32_t rgb;
};

struct Case {
  const char* name;
  std::function<void()> setup;
  int width, height;
  std::vector<Dot> dots;
};

uint32_t RgbAt(const pc::Picture& p, int x, int y) {
  const uint8_t* q = p.rgb.data() + (static_cast<size_t>(y) * p.width + x) * 3;
  return (uint32_t{q[0]} << 16) | (uint32_t{q[1]} << 8) | q[2];
}

void Cga(uint8_t mode_control, uint8_t colour_select) {
  pc::Out(pc::kColourSelect, colour_select);
  pc::Out(pc::kModeControl, mode_control);
  pc::Poke(0xB800, 0x0000, 0b01'10'11'00);  // line 0: dots 1, 2, 3, 0 (320) or 01101100 (640)
}

void Ids440(uint8_t mode_control, uint8_t colour_select) {
  pc::Out(pc::kModeControl, mode_control);
  pc::Out(pc::kColourSelect, colour_select);
  pc::Out(pc::kIdsControl, 0x16);
  pc::Poke(0xB000, 0x8000, 0xC0);       // line 0: value 3
  pc::Poke(0xB000, 0xC000, 0x80);       // line 1: value 2
  pc::Poke(0xB000, 0x0000, 0x10);       // line 2, dot 1: value 1
  pc::Poke(0xB000, 0x4000, 0x03);       // line 3, dot 3: value 3
  pc::Poke(0xB000, 0x80A0, 0xC0);       // line 4
  pc::Poke(0xB000, 0x4000 + 99 * 160 + 159, 0x03);  // line 399, dot 639
}

void Z100(uint8_t crtc_r8, uint8_t video_control) {
  pc::Out(pc::kZ100CrtcIndex, 8);
  pc::Out(pc::kZ100CrtcData, crtc_r8);
  pc::Out(pc::kZ100VideoControl, video_control);
  pc::Poke(0xC000, 0, 0x80);              // (0, 0): colour 1
  pc::Poke(0xE000, 128, 0x40);            // (1, 1): colour 2 + 4 = 6
  pc::Poke(0xD000, 128, 0x40);
  pc::Poke(0xD000, 2 * 128 + 79, 0x01);   // (639, 2): colour 4
  pc::Poke(0xC000, 239 * 128, 0x80);      // (0, 239): 1 + 2 + 4 = 7
  pc::Poke(0xE000, 239 * 128, 0x80);
  pc::Poke(0xD000, 239 * 128, 0x80);
  pc::Poke(0xE000, 479 * 128, 0x01);      // (7, 479): colour 2
}

const Case kCases[] = {
    // Colour graphics adapter, 320 dots: value 0 shows the colour select's
    // colour; 1-3 by palette, intensity and colour burst.
    {"cga 320 palette 0", [] { Cga(0x0A, 0x01); }, 320, 200,
     {{0, 0, 0x00AA00}, {1, 0, 0xAA0000}, {2, 0, 0xAA5500}, {3, 0, 0x0000AA}, {0, 1, 0x0000AA}}},
    {"cga 320 palette 1", [] { Cga(0x0A, 0x20); }, 320, 200,
     {{0, 0, 0x00AAAA}, {1, 0, 0xAA00AA}, {2, 0, 0xAAAAAA}, {3, 0, 0x000000}}},
    {"cga 320 palette 1 bright", [] { Cga(0x0A, 0x3E); }, 320, 200,
     {{0, 0, 0x55FFFF}, {1, 0, 0xFF55FF}, {2, 0, 0xFFFFFF}, {3, 0, 0xFFFF55}}},
    {"cga 320 palette 0 bright", [] { Cga(0x0A, 0x10); }, 320, 200,
     {{0, 0, 0x55FF55}, {1, 0, 0xFF5555}, {2, 0, 0xFFFF55}}},
    {"cga 320 colour burst off", [] { Cga(0x0E, 0x20); }, 320, 200,
     {{0, 0, 0x00AAAA}, {1, 0, 0xAA0000}, {2, 0, 0xAAAAAA}}},
    {"cga 320 odd lines in the second bank",
     [] {
       Cga(0x0A, 0x00);
       pc::Poke(0xB800, 0x2000 + 80 + 79, 0x03);  // line 3, last byte, last dot
     },
     320, 200, {{319, 3, 0xAA5500}, {318, 3, 0x000000}, {319, 2, 0x000000}}},
    // 640 dots: 0 black, 1 the colour select's colour.
    {"cga 640", [] { Cga(0x1E, 0x0E); }, 640, 200,
     {{0, 0, 0x000000}, {1, 0, 0xFFFF55}, {2, 0, 0xFFFF55}, {3, 0, 0x000000}, {5, 0, 0xFFFF55}}},
    {"cga 640 by its bit alone", [] { Cga(0x18, 0x0C); }, 640, 200,
     {{0, 0, 0x000000}, {1, 0, 0xFF5555}}},
    {"cga video disabled", [] { Cga(0x16, 0x0F); }, 640, 200, {{1, 0, 0x000000}}},
    {"cga 320 video disabled", [] { Cga(0x02, 0x0F); }, 320, 200, {{0, 0, 0x000000}, {3, 0, 0x000000}}},
    // IDS 440: four banks at B000, coloured as 320 dots.
    {"ids 440 banks", [] { Ids440(0x2B, 0x01); }, 640, 400,
     {{0, 0, 0xAA5500}, {0, 1, 0xAA0000}, {1, 2, 0x00AA00}, {3, 3, 0xAA5500}, {0, 4, 0xAA5500},
      {1, 0, 0x0000AA}, {639, 399, 0xAA5500}}},
    {"ids 440 palette 1 bright", [] { Ids440(0x2B, 0x30); }, 640, 400, {{0, 0, 0xFFFFFF}, {1, 2, 0x55FFFF}}},
    {"ids 440 blanked", [] { Ids440(0x23, 0x30); }, 640, 400, {{0, 0, 0x000000}}},
    {"ids 440 mode off shows the adapter", [] {
       Ids440(0x2B, 0x30);
       pc::Out(pc::kIdsControl, 0x00);
       pc::Out(pc::kModeControl, 0x0A);
     }, 320, 200, {{0, 0, 0xFFFFFF}, {1, 0, 0x000000}}},  // B000:8000 is B800:0000
    // Z-100: colour bits 0, 1, 2 in C000, E000, D000; red = bit 2.
    {"z100 240 lines", [] { Z100(0x00, 0x78); }, 640, 240,
     {{0, 0, 0x0000FF}, {1, 1, 0xFFFF00}, {0, 1, 0x000000}, {639, 2, 0xFF0000}, {0, 239, 0xFFFFFF}}},
    {"z100 480 lines interlaced", [] { Z100(0x03, 0x78); }, 640, 480,
     {{0, 0, 0x0000FF}, {7, 479, 0x00FF00}}},
    {"z100 blanked", [] { Z100(0x00, 0x77); }, 640, 240, {{0, 0, 0x000000}, {1, 1, 0x000000}}},
    // BIOS modes: 16 shows RGBI; 4 shows 0 black, 1-3 as 11, 13, 15.
    {"bios mode 16", [] {
       pc::BiosSetMode(0x10);
       pc::BiosWriteDot(12, 0, 5, 7);
       pc::BiosWriteDot(6, 0, 639, 349);
     }, 640, 350, {{5, 7, 0xFF5555}, {639, 349, 0xAA5500}, {0, 0, 0x000000}}},
    {"bios mode 4", [] {
       pc::BiosSetMode(0x04);
       for (uint8_t c = 1; c < 4; ++c) pc::BiosWriteDot(c, 0, c, 199);
     }, 320, 200, {{0, 199, 0x000000}, {1, 199, 0x55FFFF}, {2, 199, 0xFF55FF}, {3, 199, 0xFFFFFF}}},
    // The last display programmed into a mode is the one shown.
    {"bios mode set after the adapter", [] {
       Cga(0x1E, 0x0F);
       pc::BiosSetMode(0x10);
     }, 640, 350, {{1, 0, 0x000000}}},
    {"adapter after a bios mode", [] {
       pc::BiosSetMode(0x10);
       Cga(0x1E, 0x0F);
     }, 640, 200, {{1, 0, 0xFFFFFF}}},
};

TEST(Monitor, ShowsEachDisplayInItsColours) {
  pc::Picture p;
  for (const Case& c : kCases) {
    pc::Reset();
    c.setup();
    pc::MonitorPicture(p);
    ASSERT_EQ(p.width, c.width) << c.name;
    ASSERT_EQ(p.height, c.height) << c.name;
    ASSERT_EQ(p.rgb.size(), size_t(c.width) * c.height * 3) << c.name;
    EXPECT_TRUE(p.graphics) << c.name;
    for (const Dot& d : c.dots)
      EXPECT_EQ(RgbAt(p, d.x, d.y), d.rgb) << c.name << " at " << d.x << "," << d.y << std::hex
                                           << " got " << RgbAt(p, d.x, d.y);
  }
}

TEST(Monitor, TextScreensAreShownRoughlyAndMarkedAsText) {
  pc::Reset();
  pc::BiosSetMode(3);
  pc::Poke(0xB800, 0, 'A');
  pc::Poke(0xB800, 1, 0x1E);  // yellow on blue
  pc::Picture p;
  pc::MonitorPicture(p);
  EXPECT_FALSE(p.graphics);
  EXPECT_EQ(p.width, 640);
  EXPECT_EQ(p.height, 200);
  EXPECT_EQ(RgbAt(p, 0, 0), 0x0000AAu);  // the cell's edge: background
  EXPECT_EQ(RgbAt(p, 3, 3), 0xFFFF55u);  // inside: foreground
  EXPECT_EQ(RgbAt(p, 11, 3), 0x000000u); // next cell: a blank

  pc::Out(pc::kModeControl, 0x28);  // adapter in 40-column text
  pc::MonitorPicture(p);
  EXPECT_FALSE(p.graphics);
  EXPECT_EQ(p.width, 320);
}

TEST(Ports, KeepValuesRegisterFilesAndALog) {
  pc::Reset();
  pc::Out(pc::kCrtcIndex, 8);
  pc::Out(pc::kCrtcData, 0x02);
  pc::Out(pc::kZ100CrtcIndex, 8);
  pc::Out(pc::kZ100CrtcData, 0x03);
  pc::Out(pc::kModeControl, 0x1E);
  EXPECT_EQ(pc::CrtcRegister(pc::Crtc::Cga, 8), 0x02);
  EXPECT_EQ(pc::CrtcRegister(pc::Crtc::Z100, 8), 0x03);
  EXPECT_EQ(pc::CrtcRegister(pc::Crtc::Cga, 9), 0x00);
  EXPECT_EQ(pc::In(pc::kModeControl), 0x1E);
  ASSERT_EQ(pc::PortLog().size(), 5u);
  EXPECT_EQ(pc::PortLog()[1].port, pc::kCrtcData);
  EXPECT_EQ(pc::PortLog()[1].value, 0x02);
  pc::ClearPortLog();
  EXPECT_TRUE(pc::PortLog().empty());
  pc::BiosSetMode(0x10);
  EXPECT_TRUE(pc::PortLog().empty());  // the BIOS keeps its own registers
}

}  // namespace
