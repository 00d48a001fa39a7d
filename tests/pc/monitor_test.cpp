// The monitor's picture per display: size and the colour of chosen dots,
// from memory and ports set by hand as the driver sets them.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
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

// Every colour value of every display, one screen line each: line v is
// filled with value v through the display's own memory layout, and every
// dot of it must show the colour of its row in the table below: the
// adapter in 320 dots with palette 0 on black and in 640 dots in colour 15,
// the 16 RGBI colours of BIOS mode 16, the Z-100's three full-intensity
// bits (blue, green, red), the IDS 440 with palette 1 bright on black.
struct ColourRow {
  const char* display;
  int value;
  uint32_t rgb;
};

const ColourRow kColourRows[] = {
    {"cga 320", 0, 0x000000}, {"cga 320", 1, 0x00AA00}, {"cga 320", 2, 0xAA0000},
    {"cga 320", 3, 0xAA5500},
    {"cga 640", 0, 0x000000}, {"cga 640", 1, 0xFFFFFF},
    {"bios mode 16", 0, 0x000000}, {"bios mode 16", 1, 0x0000AA}, {"bios mode 16", 2, 0x00AA00},
    {"bios mode 16", 3, 0x00AAAA}, {"bios mode 16", 4, 0xAA0000}, {"bios mode 16", 5, 0xAA00AA},
    {"bios mode 16", 6, 0xAA5500}, {"bios mode 16", 7, 0xAAAAAA}, {"bios mode 16", 8, 0x555555},
    {"bios mode 16", 9, 0x5555FF}, {"bios mode 16", 10, 0x55FF55}, {"bios mode 16", 11, 0x55FFFF},
    {"bios mode 16", 12, 0xFF5555}, {"bios mode 16", 13, 0xFF55FF}, {"bios mode 16", 14, 0xFFFF55},
    {"bios mode 16", 15, 0xFFFFFF},
    {"z100 240 lines", 0, 0x000000}, {"z100 240 lines", 1, 0x0000FF},
    {"z100 240 lines", 2, 0x00FF00}, {"z100 240 lines", 3, 0x00FFFF},
    {"z100 240 lines", 4, 0xFF0000}, {"z100 240 lines", 5, 0xFF00FF},
    {"z100 240 lines", 6, 0xFFFF00}, {"z100 240 lines", 7, 0xFFFFFF},
    {"z100 480 lines", 0, 0x000000}, {"z100 480 lines", 1, 0x0000FF},
    {"z100 480 lines", 2, 0x00FF00}, {"z100 480 lines", 3, 0x00FFFF},
    {"z100 480 lines", 4, 0xFF0000}, {"z100 480 lines", 5, 0xFF00FF},
    {"z100 480 lines", 6, 0xFFFF00}, {"z100 480 lines", 7, 0xFFFFFF},
    {"ids 440", 0, 0x000000}, {"ids 440", 1, 0x55FFFF}, {"ids 440", 2, 0xFF55FF},
    {"ids 440", 3, 0xFFFFFF},
};

struct ColourDisplay {
  const char* name;
  std::function<void()> setup;
  std::function<void(int value, int line)> fill;
};

void FillBytes(uint16_t seg, uint32_t offset, int n, uint8_t byte) {
  for (int i = 0; i < n; ++i) pc::Poke(seg, static_cast<uint16_t>(offset + i), byte);
}

void FillZ100(int value, int line) {
  const uint16_t planes[3] = {0xC000, 0xE000, 0xD000};  // colour bits 0, 1, 2
  for (int bit = 0; bit < 3; ++bit)
    FillBytes(planes[bit], static_cast<uint32_t>(line) * 128, 80, (value >> bit) & 1 ? 0xFF : 0x00);
}

const ColourDisplay kColourDisplays[] = {
    {"cga 320", [] { Cga(0x0A, 0x00); },
     [](int v, int line) {
       FillBytes(0xB800, (line & 1) * 0x2000 + (line >> 1) * 80, 80, static_cast<uint8_t>(v * 0x55));
     }},
    {"cga 640", [] { Cga(0x1E, 0x0F); },
     [](int v, int line) {
       FillBytes(0xB800, (line & 1) * 0x2000 + (line >> 1) * 80, 80, v ? 0xFF : 0x00);
     }},
    {"bios mode 16", [] { pc::BiosSetMode(0x10); },
     [](int v, int line) {
       for (int x = 0; x < 640; ++x) pc::BiosWriteDot(static_cast<uint8_t>(v), 0, x, line);
     }},
    {"z100 240 lines", [] { Z100(0x00, 0x78); }, FillZ100},
    {"z100 480 lines", [] { Z100(0x03, 0x78); }, FillZ100},
    {"ids 440", [] { Ids440(0x2B, 0x30); },
     [](int v, int line) {
       FillBytes(0xB000, ((line & 3) ^ 2) * 0x4000 + (line >> 2) * 160, 160,
                 static_cast<uint8_t>(v * 0x55));
     }},
};

TEST(Monitor, ShowsEveryColourValueOfEveryDisplay) {
  pc::Picture p;
  for (const ColourDisplay& d : kColourDisplays) {
    pc::Reset();
    d.setup();
    for (int line = 0; line < 16; ++line) d.fill(0, line);  // clear what the setup drew
    int values = 0;
    for (const ColourRow& row : kColourRows)
      if (std::string(row.display) == d.name) d.fill(row.value, row.value), ++values;
    pc::MonitorPicture(p);
    ASSERT_TRUE(p.graphics) << d.name;
    ASSERT_GT(values, 0) << d.name;
    for (const ColourRow& row : kColourRows) {
      if (std::string(row.display) != d.name) continue;
      int wrong = 0;
      for (int x = 0; x < p.width; ++x) wrong += RgbAt(p, x, row.value) != row.rgb;
      EXPECT_EQ(wrong, 0) << d.name << " value " << row.value << ": " << wrong
                          << " dots not " << std::hex << row.rgb << ", the first dot is "
                          << RgbAt(p, 0, row.value);
    }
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
