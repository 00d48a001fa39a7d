// The text writer, through the real driver on the emulated PC: glyphs are
// read back from the colour graphics adapter's video memory dot by dot.
#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "driver/builtin_font.h"
#include "driver/driver.h"
#include "pc/pc.h"
#include "tests/driver/driver_fixture.h"

namespace {

using Picture = std::vector<std::string>;

constexpr uint16_t kCgaSegment = 0xB800;
constexpr int kCgaHeight = 200;

// Byte offset of dot row y (from the bottom) in the interleaved banks.
uint16_t LineOffset(int y) {
  const int line = kCgaHeight - 1 - y;
  return static_cast<uint16_t>((line & 1) * 0x2000 + (line >> 1) * 80);
}

// Mode 1 (640 x 200): one bit a dot, leftmost dot in bit 7.
bool Dot640(int x, int y) {
  const uint8_t b = pc::Peek(kCgaSegment, static_cast<uint16_t>(LineOffset(y) + x / 8));
  return (b & (0x80 >> (x & 7))) != 0;
}

// Mode 0 (320 x 200): two bits a dot; any colour but 0 counts as set.
bool Dot320(int x, int y) {
  const uint8_t b = pc::Peek(kCgaSegment, static_cast<uint16_t>(LineOffset(y) + x / 4));
  return ((b >> (6 - 2 * (x & 3))) & 3) != 0;
}

// The dots of columns x0..x1, rows y_top down to y_bottom, top row first.
Picture Read(bool (*dot)(int, int), int x0, int x1, int y_top, int y_bottom) {
  Picture p;
  for (int y = y_top; y >= y_bottom; --y) {
    std::string row;
    for (int x = x0; x <= x1; ++x) row += dot(x, y) ? 'X' : '.';
    p.push_back(row);
  }
  return p;
}

int CountDots(bool (*dot)(int, int), int width) {
  int n = 0;
  for (int y = 0; y < kCgaHeight; ++y) {
    for (int x = 0; x < width; ++x) n += dot(x, y) ? 1 : 0;
  }
  return n;
}

std::vector<uint8_t> VideoMemory() {
  const uint8_t* v = pc::Memory() + pc::Linear(kCgaSegment, 0);
  return {v, v + 0x4000};
}

struct Where {
  int16_t x, y;
  bool operator==(const Where&) const = default;
};
Where Current() {
  Where w{};
  DrvWhere(w.x, w.y);
  return w;
}

class TextWriterTest : public DriverTest {
 protected:
  void SetUp() override {
    setenv("TERRALOG_SCREEN", "none", 1);
    DriverTest::SetUp();
  }
  void TearDown() override { DrvReset(); }

  // CgaDirect mode 1, dots in colour 1 on 0, built-in font current.
  void Start640() {
    const int16_t params[] = {15, 0};
    DrvStart(CgaDirect, 1, params, status);
    ASSERT_EQ(status, kDone);
    DrvSetColor(1);
    DrvUseBuiltinFont();
    ASSERT_EQ(status, kDone);
  }
  // CgaDirect mode 0, foreground 3 on background 0.
  void Start320() {
    const int16_t params[] = {3, 0, 0, 1, 0};
    DrvStart(CgaDirect, 0, params, status);
    ASSERT_EQ(status, kDone);
    DrvUseBuiltinFont();
  }
};

// Each case: one glyph from (10, 20); the dots it leaves, the region they
// were read from, and where the next character starts. The pictures were
// drawn by hand from the glyph bytes, turned about the start dot.
struct AngleCase {
  const char* name;
  int16_t angle;
  const char* text;
  int x0, x1, y_top, y_bottom;
  Picture dots;
  Where next;
};

const AngleCase kAngleCases[] = {
    {"zero at 0: cell column 0 blank, bottom row on the start row", 0, "0", 10, 18, 29, 20,
     {".........",
      "..XXXXX..",
      ".X.....X.",
      ".X....XX.",
      ".X...X.X.",
      ".X..X..X.",
      ".X.X...X.",
      ".XX....X.",
      ".X.....X.",
      "..XXXXX.."},
     {18, 20}},
    {"A at 90: runs upwards, top to the left", 90, "A", 2, 10, 27, 20,
     {"..XXXXXXX",
      ".X..X....",
      "X...X....",
      "X...X....",
      "X...X....",
      ".X..X....",
      "..XXXXXXX",
      "........."},
     {10, 28}},
    {"A at 180: runs to the left, upside down", 180, "A", 2, 10, 20, 12,
     {".X.....X.",
      ".X.....X.",
      ".X.....X.",
      ".X.....X.",
      ".XXXXXXX.",
      ".X.....X.",
      ".X.....X.",
      "..X...X..",
      "...XXX..."},
     {2, 20}},
    {"A at 270: runs downwards, top to the right", 270, "A", 10, 18, 20, 13,
     {".........",
      "XXXXXXX..",
      "....X..X.",
      "....X...X",
      "....X...X",
      "....X...X",
      "....X..X.",
      "XXXXXXX.."},
     {10, 12}},
    {"g at 0 hangs three rows below the base line", 0, "g", 10, 18, 26, 17,
     {".........",
      "..XXX.X..",
      ".X...XX..",
      ".X....X..",
      ".X....X..",
      ".X...XX..",
      "..XXX.X..",
      "......X..",
      ".X....X..",
      "..XXXX..."},
     {18, 20}},
    {"g at 90 hangs to the right", 90, "g", 5, 13, 27, 20,
     {".........",
      "XXXXXXXX.",
      ".X..X...X",
      "X....X..X",
      "X....X..X",
      "X....X..X",
      ".XXXX..X.",
      "........."},
     {10, 28}},
    {"g at 180 hangs upwards, mirrored", 180, "g", 2, 10, 23, 15,
     {"...XXXX..",
      "..X....X.",
      "..X......",
      "..X.XXX..",
      "..XX...X.",
      "..X....X.",
      "..X....X.",
      "..XX...X.",
      "..X.XXX.."},
     {2, 20}},
    {"g at 270 hangs to the left", 270, "g", 7, 15, 20, 13,
     {".........",
      ".X..XXXX.",
      "X..X....X",
      "X..X....X",
      "X..X....X",
      "X...X..X.",
      ".XXXXXXXX",
      "........."},
     {10, 12}},
};

TEST_F(TextWriterTest, GlyphsAtTheFourAngles) {
  for (const AngleCase& c : kAngleCases) {
    SCOPED_TRACE(c.name);
    Start640();
    DrvMoveTo(10, 20);
    DrvText(1, c.angle, 1, c.text);
    EXPECT_EQ(status, kDone);
    EXPECT_EQ(Read(Dot640, c.x0, c.x1, c.y_top, c.y_bottom), c.dots);
    // Nothing outside the region.
    int inside = 0;
    for (const std::string& row : c.dots) {
      for (char ch : row) inside += ch == 'X' ? 1 : 0;
    }
    EXPECT_EQ(CountDots(Dot640, 640), inside);
    EXPECT_EQ(Current(), c.next);
  }
}

TEST_F(TextWriterTest, SizeMakesEachDotASquareBlock) {
  Start640();
  DrvMoveTo(100, 50);
  DrvText(2, 0, 1, "0");
  EXPECT_EQ(status, kDone);
  const Picture expected = {
      "..................",
      "..................",
      "....XXXXXXXXXX....",
      "....XXXXXXXXXX....",
      "..XX..........XX..",
      "..XX..........XX..",
      "..XX........XXXX..",
      "..XX........XXXX..",
      "..XX......XX..XX..",
      "..XX......XX..XX..",
      "..XX....XX....XX..",
      "..XX....XX....XX..",
      "..XX..XX......XX..",
      "..XX..XX......XX..",
      "..XXXX........XX..",
      "..XXXX........XX..",
      "..XX..........XX..",
      "..XX..........XX..",
      "....XXXXXXXXXX....",
      "....XXXXXXXXXX....",
  };
  // Two rows above the cell and two columns beyond it stay blank.
  EXPECT_EQ(Read(Dot640, 100, 117, 69, 50), expected);
  EXPECT_EQ(Current(), (Where{116, 50}));

  // Size 3 with a descender: nine rows lower, so the comma's rows 5, 6
  // (bit 4) land on rows 52..47 and its row 7 (bit 5) on rows 46..44.
  DrvMoveTo(200, 50);
  DrvText(3, 0, 1, ",");
  EXPECT_EQ(status, kDone);
  const Picture comma = {
      ".........XXX............",
      ".........XXX............",
      ".........XXX............",
      ".........XXX............",
      ".........XXX............",
      ".........XXX............",
      "......XXX...............",
      "......XXX...............",
      "......XXX...............",
      "........................",
      "........................",
      "........................",
  };
  EXPECT_EQ(Read(Dot640, 200, 223, 52, 41), comma);
  EXPECT_EQ(Current(), (Where{224, 50}));
}

TEST_F(TextWriterTest, FortiethCharacterOnA320DotLineLeavesTheScreen) {
  Start320();
  DrvMoveTo(0, 100);
  const std::string line(40, 'H');
  DrvText(1, 0, 40, line.c_str());
  EXPECT_EQ(status, kTextOffScreen);
  // 39 whole characters of 23 dots each.
  EXPECT_EQ(CountDots(Dot320, 304 + 8), 39 * 23);
  // Of the 40th only the bottom row, up to the last dot before the edge.
  EXPECT_EQ(Read(Dot320, 312, 319, 101, 100), (Picture{"........", ".X.....X"}));
  EXPECT_EQ(CountDots(Dot320, 320), 39 * 23 + 2);
  EXPECT_EQ(Current(), (Where{319, 100}));

  // 39 characters fit and end exactly at the next cell.
  Start320();
  DrvMoveTo(0, 100);
  DrvText(1, 0, 39, line.c_str());
  EXPECT_EQ(status, kDone);
  EXPECT_EQ(Current(), (Where{312, 100}));
}

TEST_F(TextWriterTest, DescenderNeedsThreeRowsBelowTheBaseLine) {
  for (int16_t y = 0; y <= 3; ++y) {
    SCOPED_TRACE(y);
    Start640();
    DrvMoveTo(50, y);
    DrvText(1, 0, 2, "gA");
    if (y < 3) {
      EXPECT_EQ(status, kTextOffScreen);
      EXPECT_EQ(CountDots(Dot640, 640), 0);
      // The steps down that could be taken were.
      EXPECT_EQ(Current(), (Where{50, 0}));
    } else {
      EXPECT_EQ(status, kDone);
      EXPECT_TRUE(Dot640(52, 0));  // g's bottom row, bits 5..2
      EXPECT_EQ(Current(), (Where{66, 3}));
    }
  }
}

TEST_F(TextWriterTest, EveryStepIsBoundedByTheScreen) {
  struct Case {
    const char* name;
    int16_t x, y, angle;
    const char* text;
    Where stop;  // the dot before the failing step
    int dots;    // dots written up to it
  };
  const Case cases[] = {
      // The top row needs one free row above it.
      {"angle 0, a blank top row", 0, 191, 0, "_", {0, 199}, 7},
      {"angle 0, a drawn top row", 0, 191, 0, "H", {0, 199}, 23},
      // At 90 the glyph's top lies to the left: rows 8..3 fit in x 5..0.
      {"angle 90 at the left edge", 5, 0, 90, "H", {0, 0}, 5 * 2 + 7},
      {"angle 180 at the left edge", 5, 100, 180, "_", {0, 100}, 5},
      {"angle 270 at the bottom", 100, 5, 270, "_", {100, 0}, 5},
      // At 270 the top lies to the right: all nine rows fit in x 631..639.
      {"angle 270 at the right edge", 631, 100, 270, "H", {639, 100}, 23},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start640();
    DrvMoveTo(c.x, c.y);
    DrvText(1, c.angle, 1, c.text);
    EXPECT_EQ(status, kTextOffScreen);
    EXPECT_EQ(Current(), c.stop);
    EXPECT_EQ(CountDots(Dot640, 640), c.dots);
  }
}

TEST_F(TextWriterTest, ScreenNarrowerThanACell) {
  // The BIOS device takes any size: on a 5-dot line the bottom row stops at
  // the last column.
  const int16_t params[] = {15, 0, 5, 350, 1, 1};
  DrvStart(BiosVideo, 16, params, status);
  ASSERT_EQ(status, kDone);
  DrvUseBuiltinFont();
  DrvText(1, 0, 1, "_");
  EXPECT_EQ(status, kTextOffScreen);
  EXPECT_EQ(Current(), (Where{4, 0}));
  EXPECT_EQ(LitDots(), (Dots{{1, 0}, {2, 0}, {3, 0}, {4, 0}}));
}

TEST_F(TextWriterTest, RefusalsDrawNothingAndKeepTheCurrentDot) {
  struct Case {
    int16_t size, angle;
    bool font;
    DrvStatus status;
  };
  const Case cases[] = {
      {0, 0, true, kTextBadSize},   {9, 0, true, kTextBadSize},    {-1, 0, true, kTextBadSize},
      {1, 45, true, kTextBadAngle},  {1, -90, true, kTextBadAngle},  {1, 360, true, kTextBadAngle},
      {1, 0, false, kTextNoFont},
      // The order of the checks: size, then font, then angle.
      {0, 45, false, kTextBadSize}, {1, 45, false, kTextNoFont},  {9, 45, true, kTextBadSize},
      {TERRALOG_BOXMAP_DRIVER ? int16_t{8} : int16_t{9}, 0, true, kTextBadSize},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "size " << c.size << " angle " << c.angle
                                    << " font " << c.font);
    pc::Reset();
    DrvReset();
    const int16_t params[] = {15, 0};
    DrvStart(CgaDirect, 1, params, status);
    DrvSetColor(1);
    if (c.font) DrvUseBuiltinFont();
    DrvMoveTo(30, 40);
    DrvText(c.size, c.angle, 2, "AB");
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(CountDots(Dot640, 640), 0);
    EXPECT_EQ(Current(), (Where{30, 40}));
  }
}

TEST_F(TextWriterTest, LargestSizeOfTheEdition) {
  Start640();
  DrvMoveTo(0, 0);
  const int16_t largest = TERRALOG_BOXMAP_DRIVER ? 7 : 8;
  DrvText(largest, 0, 1, "\x7f");
  EXPECT_EQ(status, kDone);
  EXPECT_EQ(CountDots(Dot640, 640), 7 * 9 * largest * largest);
  EXPECT_EQ(Current(), (Where{static_cast<int16_t>(8 * largest), 0}));
}

TEST_F(TextWriterTest, NotStartedReports18) {
  int16_t params[] = {15, 0};
  // Before any start there is no status variable: nothing is written.
  DrvUseBuiltinFont();
  DrvText(1, 0, 1, "A");
  Start640();
  const int16_t close[] = {7, 0, 0, 0, 1, 0, 0};
  DrvClose(CgaDirect, close);
  ASSERT_EQ(status, kDone);
  DrvText(1, 0, 1, "A");
  EXPECT_EQ(status, kNotStarted);
  DrvUseBuiltinFont();
  EXPECT_EQ(status, kNotStarted);
  // The font stays current through close and start.
  DrvStart(CgaDirect, 1, params, status);
  DrvSetColor(1);
  DrvText(1, 0, 1, "A");
  EXPECT_EQ(status, kDone);
  EXPECT_GT(CountDots(Dot640, 640), 0);
}

// Renders `text` with `count` from (8, 100) and returns the video memory and
// the current dot after it.
struct Rendered {
  std::vector<uint8_t> video;
  Where next;
  int16_t status;
  bool operator==(const Rendered&) const = default;
};

class TextPrefixTest : public TextWriterTest {
 protected:
  Rendered Render(const std::string& text, int16_t count) {
    Start640();
    DrvMoveTo(8, 100);
    DrvText(1, 0, count, text.c_str());
    return {VideoMemory(), Current(), status};
  }
};

TEST_F(TextPrefixTest, PrefixesGiveTheCodeOfTheNextByte) {
  struct Case {
    const char* name;
    std::string text;                // with prefixes, zero-terminated
    std::vector<unsigned char> codes;  // the character codes it stands for
  };
  const Case cases[] = {
      {"tilde subtracts 64: beta", "~A", {1}},
      {"caret adds 128: a blank cell", "^A", {193}},
      {"grave takes the next byte as it is", "`^`~``", {'^', '~', '`'}},
      {"tilde, grave, caret: capital sigma", "~`^", {30}},
      {"prefixes accumulate, modulo 256", "^^A~~~~B", {'A', 'B'}},
      {"the offset starts afresh for each character", "~AA", {1, 'A'}},
      {"tilde and grave before the zero's code", "~`p", {'0'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each code drawn plainly: a grave accent before every one.
    std::string plain;
    for (unsigned char code : c.codes) {
      plain += '`';
      plain += static_cast<char>(code);
    }
    const Rendered expected = Render(plain, static_cast<int16_t>(plain.size()));
    EXPECT_EQ(Render(c.text, 0), expected);
    EXPECT_EQ(Render(c.text, static_cast<int16_t>(c.text.size())), expected);
  }
}

TEST_F(TextPrefixTest, CountAndZeroByteEndTheText) {
  // Count 0 stops at the zero byte; count 1 takes the A only.
  EXPECT_EQ(Render(std::string("AB\0C", 4), 0), Render("AB", 2));
  EXPECT_EQ(Render("AB", 1), Render("A", 0));
  // A zero byte ends a zero-terminated text even right after a prefix...
  EXPECT_EQ(Render(std::string("A`\0B", 4), 0), Render("A", 1));
  EXPECT_EQ(Render(std::string("A~\0B", 4), 0), Render("A", 1));
  // ...while counted, the grave accent takes it as code 0 (alpha).
  EXPECT_EQ(Render(std::string("`\0", 2), 2), Render(std::string(1, '\0'), 1));
  // A count that ends after a prefix draws nothing for it.
  EXPECT_EQ(Render("A^B", 2), Render("A", 1));
  EXPECT_EQ(Render("~A", 1), Render("", 0));
  const Rendered none = Render("", 0);
  EXPECT_EQ(none.next, (Where{8, 100}));
  EXPECT_EQ(none.status, kDone);
}

TEST_F(TextPrefixTest, TwoCallsDrawWhatOneCallDraws) {
  const Rendered once = Render("ABgj", 4);
  Start640();
  DrvMoveTo(8, 100);
  DrvText(1, 0, 2, "AB");
  DrvText(1, 0, 0, "gj");
  EXPECT_EQ((Rendered{VideoMemory(), Current(), status}), once);
}

TEST_F(TextWriterTest, WritingTwiceInvertingRestoresTheScreen) {
  for (int16_t angle : {0, 90, 180, 270}) {
    SCOPED_TRACE(angle);
    Start320();
    // A background that is not all zero, so inverting shows.
    DrvMoveTo(0, 60);
    DrvLineTo(319, 140);
    const std::vector<uint8_t> before = VideoMemory();
    DrvSetWriteMode(3, 0);
    const char text[] = "Ag0~A";
    DrvMoveTo(160, 100);
    DrvText(2, angle, 0, text);
    ASSERT_EQ(status, kDone);
    EXPECT_NE(VideoMemory(), before);
    DrvMoveTo(160, 100);
    DrvText(2, angle, 0, text);
    EXPECT_EQ(VideoMemory(), before);
  }
}

TEST_F(TextWriterTest, EveryGlyphStaysInsideItsCell) {
  // Each code at size 1 from (16, 16): the dots lie in cell columns 1..7 and
  // in rows 0..8 above the base line, or 3 lower with the descender flag.
  for (int code = 0; code < 256; ++code) {
    SCOPED_TRACE(code);
    Start640();
    DrvMoveTo(16, 16);
    const char c[] = {'`', static_cast<char>(code)};
    DrvText(1, 0, 2, c);
    ASSERT_EQ(status, kDone);
    const uint8_t* glyph = BuiltinFont.data() + code * kGlyphBytes;
    const int base = (glyph[8] & kDescenderFlag) ? 13 : 16;
    int dots = 0;
    for (int row = 0; row < kGlyphBytes; ++row) {
      for (int col = 1; col < 8; ++col) {
        const bool set = (glyph[row] >> (7 - col)) & 1;
        EXPECT_EQ(Dot640(16 + col, base + 8 - row), set) << "row " << row << " col " << col;
        dots += set ? 1 : 0;
      }
    }
    EXPECT_EQ(CountDots(Dot640, 640), dots);
    EXPECT_EQ(dots == 0, code == 32 || code >= 128) << "coverage";
  }
}

TEST_F(TextWriterTest, SameDotsOnEveryDevice) {
  // Through the table of device operations only: every device lights the
  // dots that the 640-dot adapter shows, at every angle.
  for (int16_t angle : {0, 90, 180, 270}) {
    Dots reference;
    for (const Device& d : AllDevices()) {
      SCOPED_TRACE(testing::Message() << d.name << " angle " << angle);
      pc::Reset();
      DrvReset();
      Start(d);
      DrvUseBuiltinFont();
      DrvMoveTo(100, 100);
      DrvText(2, angle, 0, "Ag~A'-");  // the last two mostly blank rows
      EXPECT_EQ(status, kDone);
      const Dots lit = LitDots();
      if (reference.empty()) {
        reference = lit;
        EXPECT_FALSE(lit.empty());
      } else {
        EXPECT_EQ(lit, reference);
      }
    }
  }
}

// ---- the writer step by step ---------------------------------------------
//
// A second text writer, written as plainly as the algorithm reads: every
// step tested before it is taken, every cell column stepped over, a Locate
// at the end of every row. The driver's writer skips steps it can prove
// change nothing; on random texts, devices, write modes and places near
// every edge both must leave the same video memory, status, current dot,
// DotAddress, DotMask and line style.
namespace literal {

enum Dir { kRight, kUp, kLeft, kDown };

// One step in `d`, or false (nothing moved) if it would leave the screen.
bool Step(Dir d) {
  DriverState& s = g_drv;
  switch (d) {
    case kRight:
      if (!(s.CurX + 1 < s.ops.Width)) return false;
      s.ops.StepRight();
      return true;
    case kUp:
      if (!(s.CurY + 1 < s.ops.Height)) return false;
      s.ops.StepUp();
      return true;
    case kLeft:
      if (s.CurX == 0) return false;
      s.ops.StepLeft();
      return true;
    case kDown:
      if (s.CurY == 0) return false;
      s.ops.StepDown();
      return true;
  }
  return false;
}

void Locate(int x, int y) {
  g_drv.CurX = static_cast<uint16_t>(x);
  g_drv.CurY = static_cast<uint16_t>(y);
  g_drv.ops.Locate();
}

// One character; false (status 34) when a step or the next start fails.
bool Glyph(const uint8_t* glyph, int size, Dir along, Dir up, Dir down) {
  const int px = g_drv.CurX, py = g_drv.CurY;
  if (glyph[8] & 0x80) {
    for (int i = 0; i < 3 * size; ++i)
      if (!Step(down)) return false;
  }
  for (int row = 8; row >= 0; --row) {
    for (int r = 0; r < size; ++r) {
      const int rx = g_drv.CurX, ry = g_drv.CurY;
      for (int col = 0; col < 8; ++col) {
        const bool set = col > 0 && ((glyph[row] >> (7 - col)) & 1) != 0;
        for (int c = 0; c < size; ++c) {
          if (set) g_drv.ops.CurrentDotWriter();
          if (!Step(along)) return false;
        }
      }
      Locate(rx, ry);
      if (!Step(up)) return false;
    }
  }
  int qx = px, qy = py;
  switch (along) {
    case kRight: qx += 8 * size; break;
    case kUp: qy += 8 * size; break;
    case kLeft: qx -= 8 * size; break;
    case kDown: qy -= 8 * size; break;
  }
  if (qx < 0 || qx >= g_drv.ops.Width || qy < 0 || qy >= g_drv.ops.Height) return false;
  Locate(qx, qy);
  return true;
}

void Text(int16_t size, int16_t angle, int16_t count, const char* chars) {
  if (!DrvBegin()) {
    DrvEnd();
    return;
  }
  const bool counted = count != 0;
  uint16_t left = static_cast<uint16_t>(count);
  const unsigned char* p = reinterpret_cast<const unsigned char*>(chars);
  const int largest = TERRALOG_BOXMAP_DRIVER ? 7 : 8;
  struct Dirs {
    int16_t angle;
    Dir along, up, down;
  };
  const Dirs table[] = {{0, kRight, kUp, kDown},
                        {90, kUp, kLeft, kRight},
                        {180, kLeft, kDown, kUp},
                        {270, kDown, kRight, kLeft}};
  const Dirs* dirs = nullptr;
  for (const Dirs& d : table)
    if (d.angle == angle) dirs = &d;
  if (size < 1 || size > largest) {
    g_drv.LastStatus = kTextBadSize;
  } else if (g_drv.font == nullptr) {
    g_drv.LastStatus = kTextNoFont;
  } else if (dirs == nullptr) {
    g_drv.LastStatus = kTextBadAngle;
  } else {
    auto take = [&](unsigned char& b) {
      if (counted) {
        if (left == 0) return false;
        --left;
        b = *p++;
        return true;
      }
      if (*p == 0) return false;
      b = *p++;
      return true;
    };
    for (;;) {
      int offset = 0;
      unsigned char b = 0;
      bool more = true;
      for (;;) {
        if (!take(b)) {
          more = false;
          break;
        }
        if (b == '`') {
          more = take(b);
          break;
        }
        if (b == '^') {
          offset += 128;
        } else if (b == '~') {
          offset -= 64;
        } else {
          break;
        }
      }
      if (!more) break;
      const int code = (b + offset) & 0xFF;
      if (!Glyph(g_drv.font + 9 * code, size, dirs->along, dirs->up, dirs->down)) {
        g_drv.LastStatus = kTextOffScreen;
        break;
      }
    }
  }
  DrvEnd();
}

}  // namespace literal

// What a text call leaves behind.
struct Outcome {
  std::vector<uint8_t> video;  // B000:0000 up to the end of the E000 plane
  int16_t status;
  uint16_t x, y, address, segment, style;
  uint8_t mask;
  bool operator==(const Outcome&) const = default;
};

constexpr uint32_t kVideoStart = 0xB0000, kVideoEnd = 0xF0000;

Outcome Observe(int16_t status) {
  const uint8_t* m = pc::Memory();
  return {{m + kVideoStart, m + kVideoEnd}, status,           g_drv.CurX,
          g_drv.CurY,                      g_drv.DotAddress, g_drv.DotSegment,
          g_drv.LineStyle,                 g_drv.DotMask};
}

std::ostream& operator<<(std::ostream& os, const Outcome& o) {
  return os << "status " << o.status << " at (" << o.x << ", " << o.y << ") " << Hex(o.segment)
            << ":" << Hex(o.address) << " mask " << Hex(o.mask) << " style " << Hex(o.style);
}

TEST_F(TextWriterTest, SameResultAsTheWriterStepByStep) {
  std::mt19937 rng(20240601);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  // The devices, and the BIOS device in its 640-dot mode with screens of
  // every size, some narrower or lower than one cell.
  std::vector<Device> devices;
  for (const Device& d : AllDevices())
    if (d.type != BiosVideo) devices.push_back(d);
  const int largest = TERRALOG_BOXMAP_DRIVER ? 7 : 8;
  const char kBytes[] = "AgjHy,_.-' ~^`\x7f\x01\x10";

  for (int n = 0; n < 3000; ++n) {
    const size_t which = static_cast<size_t>(n) % (devices.size() + 1);
    Device d = which < devices.size() ? devices[which] : devices[0];
    if (which == devices.size()) {
      const uint16_t w = static_cast<uint16_t>(pick(0, 3) ? pick(1, 100) : pick(1, 640));
      const uint16_t h = static_cast<uint16_t>(pick(0, 3) ? pick(1, 100) : pick(1, 200));
      const std::vector<int16_t> params = {1, 0, static_cast<int16_t>(w),
                                           static_cast<int16_t>(h), 1, 1};
      d = {"BiosVideo6", BiosVideo, 6, params, 1, w, h};
    }
    pc::Reset();
    DrvReset();
    testing::internal::CaptureStdout();  // the Z-100 console text
    DrvStart(d.type, d.mode, d.params.data(), status);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(status, kDone) << d.name;
    if (pick(0, 30) != 0) DrvUseBuiltinFont();
    // Something on the screen, so inverting and background writes show.
    auto anywhere_x = [&] { return static_cast<int16_t>(pick(0, d.width - 1)); };
    auto anywhere_y = [&] { return static_cast<int16_t>(pick(0, d.height - 1)); };
    for (int i = pick(0, 3); i > 0; --i) {
      DrvMoveTo(anywhere_x(), anywhere_y());
      DrvLineTo(anywhere_x(), anywhere_y());
    }
    DrvSetColor(static_cast<int16_t>(pick(0, d.colour)));
    DrvSetBackground(static_cast<int16_t>(pick(0, d.colour)));
    DrvSetWriteMode(static_cast<int16_t>(pick(0, kWriteModeCount - 1)),
                    static_cast<int16_t>(pick(0, 1)));
    uint16_t old_style = 0;
    DrvSetLineStyle(static_cast<uint16_t>(pick(0, 0xFFFF)), old_style);
    uint16_t pattern[16];
    for (uint16_t& row : pattern) row = static_cast<uint16_t>(pick(0, 0xFFFF));
    DrvSetFillPattern(pattern);

    const int16_t size = static_cast<int16_t>(pick(0, 20) ? pick(1, largest) : pick(-1, 9));
    const int16_t angle = static_cast<int16_t>(pick(0, 20) ? 90 * pick(0, 3) : pick(-1, 1) * 45);
    // Near an edge or a corner most of the time, where rows fit partly.
    auto coordinate = [&](int extent) {
      const int reach = 10 * 8 * std::max<int>(size, 1);
      switch (pick(0, 2)) {
        case 0: return static_cast<int16_t>(pick(0, std::min(extent, reach) - 1));
        case 1: return static_cast<int16_t>(pick(std::max(0, extent - reach), extent - 1));
        default: return static_cast<int16_t>(pick(0, extent - 1));
      }
    };
    DrvMoveTo(coordinate(d.width), coordinate(d.height));
    if (pick(0, 4) == 0) {  // a current dot left by the line generator's steps
      DrvLineTo(coordinate(d.width), coordinate(d.height));
    }

    // Two calls, the second from where the first left (also after a 34) or
    // from a new place.
    for (int call = 0; call < 2; ++call) {
      if (call == 1 && pick(0, 1)) {
        DrvMoveTo(coordinate(d.width), coordinate(d.height));
      }
      std::string text;
      for (int i = pick(0, 8); i > 0; --i)
        text += pick(0, 4) ? kBytes[pick(0, sizeof kBytes - 2)] : static_cast<char>(pick(0, 255));
      const int length = static_cast<int>(text.size());
      const int16_t count = static_cast<int16_t>(pick(0, 1) ? 0 : pick(0, length));
      text += '\0';
      text += "AB";  // beyond the zero byte

      const DriverState before = g_drv;
      const std::vector<uint8_t> video = Observe(0).video;
      status = -1;
      DrvText(size, angle, count, text.c_str());
      const Outcome got = Observe(status);
      const DriverState after = g_drv;

      g_drv = before;
      std::copy(video.begin(), video.end(), pc::Memory() + kVideoStart);
      status = -1;
      literal::Text(size, angle, count, text.c_str());
      const Outcome want = Observe(status);
      ASSERT_EQ(got, want) << "case " << n << " call " << call << " on " << d.name << " size "
                           << size << " angle " << angle << " count " << count << " text \""
                           << text.c_str() << "\"";
      g_drv = after;
    }
  }
}

}  // namespace
