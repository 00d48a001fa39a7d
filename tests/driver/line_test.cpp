// The line generator and the dot entry points: dot lists, clamping, write
// modes, line style, fill pattern and background flag, on the real devices.
#include "driver_fixture.h"

namespace {

const Device& Bios() { return AllDevices()[0]; }

// Runs a polyline from `from` through `targets` in write mode 3 (invert),
// so that a dot written twice would vanish from the picture.
struct LineCase {
  const char* what;
  Dot from;
  std::vector<Dot> targets;
  Dots written;
};

const LineCase kLines[] = {
    {"to the current dot", {5, 5}, {{5, 5}}, {}},
    {"right then left and down", {10, 10}, {{13, 10}, {10, 7}},
     {{11, 10}, {12, 10}, {13, 10}, {12, 9}, {11, 8}, {10, 7}}},
    {"45 degrees", {0, 0}, {{3, 3}}, {{1, 1}, {2, 2}, {3, 3}}},
    {"shallow", {0, 0}, {{2, 1}}, {{1, 0}, {2, 1}}},
    {"steep", {0, 0}, {{1, 2}}, {{0, 1}, {1, 2}}},
    {"halves round back to the start", {0, 0}, {{4, 2}}, {{1, 0}, {2, 1}, {3, 1}, {4, 2}}},
    {"the same line backwards", {4, 2}, {{0, 0}}, {{3, 2}, {2, 1}, {1, 1}, {0, 0}}},
    {"steep down and left", {3, 6}, {{1, 0}},
     {{3, 5}, {2, 4}, {2, 3}, {2, 2}, {1, 1}, {1, 0}}},
    {"closed triangle, no joint twice", {20, 20}, {{26, 20}, {23, 23}, {20, 20}},
     {{21, 20}, {22, 20}, {23, 20}, {24, 20}, {25, 20}, {26, 20}, {25, 21}, {24, 22},
      {23, 23}, {22, 22}, {21, 21}, {20, 20}}},
};

TEST_F(DriverTest, LinesWriteEveryDotAfterTheStartOnce) {
  for (const LineCase& c : kLines) {
    pc::Reset();
    DrvReset();
    Start(Bios());
    DrvMoveTo(static_cast<int16_t>(c.from.first), static_cast<int16_t>(c.from.second));
    DrvSetWriteMode(kInvertDot, 0);
    for (const Dot& t : c.targets) {
      DrvLineTo(static_cast<int16_t>(t.first), static_cast<int16_t>(t.second));
      EXPECT_EQ(status, kDone) << c.what;
    }
    EXPECT_EQ(LitDots(), c.written) << c.what;
    EXPECT_EQ(g_drv.CurX, c.targets.back().first) << c.what;
    EXPECT_EQ(g_drv.CurY, c.targets.back().second) << c.what;
  }
}

// A star of lines from the middle of the smallest screen, drawn by
// inverting; every direct device must give the dots of the BIOS device.
Dots Star() {
  DrvSetWriteMode(kInvertDot, 0);
  for (int i = 0; i < 48; ++i) {
    const int tx = 160 + (i % 12) * 13 - 78, ty = 100 + (i / 12) * 31 - 47;
    DrvMoveTo(160, 100);
    DrvLineTo(static_cast<int16_t>(tx), static_cast<int16_t>(ty));
    DrvLineTo(static_cast<int16_t>(320 - tx), static_cast<int16_t>(ty + 3));
  }
  return DriverTest::LitDots();
}

TEST_F(DriverTest, EveryDeviceDrawsTheSameDots) {
  Start(Bios());
  const Dots expected = Star();
  ASSERT_GT(expected.size(), 1000u);
  for (const Device& d : AllDevices()) {
    pc::Reset();
    DrvReset();
    testing::internal::CaptureStdout();
    Start(d);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(Star(), expected) << d.name;
  }
}

// After every step the address and mask equal those Locate computes.
TEST_F(DriverTest, StepsAgreeWithLocateAcrossTheScreen) {
  for (const Device& d : AllDevices()) {
    testing::internal::CaptureStdout();
    Start(d);
    testing::internal::GetCapturedStdout();
    const uint16_t w = g_drv.ops.Width, h = g_drv.ops.Height;
    auto check = [&](const char* dir) {
      DriverState fresh = g_drv;
      const DriverState stepped = g_drv;
      g_drv.ops.Locate();
      fresh = g_drv;
      g_drv = stepped;
      ASSERT_EQ(stepped.DotAddress, fresh.DotAddress)
          << d.name << " " << dir << " at " << g_drv.CurX << "," << g_drv.CurY;
      ASSERT_EQ(stepped.DotMask, fresh.DotMask)
          << d.name << " " << dir << " at " << g_drv.CurX << "," << g_drv.CurY;
    };
    for (int y : {0, 1, 2, 3, 5, h - 1}) {
      DrvMoveTo(0, static_cast<int16_t>(y));
      for (int i = 1; i < w; ++i) g_drv.ops.StepRight(), check("right");
      for (int i = 1; i < w; ++i) g_drv.ops.StepLeft(), check("left");
    }
    for (int x : {0, 1, 7, 8, 9, w - 1}) {
      DrvMoveTo(static_cast<int16_t>(x), 0);
      for (int i = 1; i < h; ++i) g_drv.ops.StepUp(), check("up");
      for (int i = 1; i < h; ++i) g_drv.ops.StepDown(), check("down");
    }
  }
}

// A coordinate outside the screen is clamped to the nearer edge: below 0 to
// the first column or row, past the end to the last. On every device, one or
// two dots past each edge (and past corners), by each of the three entry
// points, followed by a line to the middle: the picture must be the one the
// clamped coordinate gives, the status the entry point's clamping code (the
// y code when both are out), and the edge across the screen stays dark.
TEST_F(DriverTest, CoordinatesAreClampedToTheNearerEdge) {
  enum Call { kPlot, kMove, kLine };
  struct Call3 {
    Call call;
    const char* name;
    DrvStatus x_status, y_status;
  };
  const Call3 calls[] = {{kPlot, "plot", kPlotXClamped, kPlotYClamped},
                         {kMove, "move", kMoveXClamped, kMoveYClamped},
                         {kLine, "line", kLineXClamped, kLineYClamped}};
  for (const Device& d : AllDevices()) {
    const int w = d.width, h = d.height, mx = w / 2, my = h / 2;
    struct Case {
      int x, y;    // asked for
      int cx, cy;  // where it lands
    };
    const Case cases[] = {
        {-1, my, 0, my},           {-2, my, 0, my},               // left
        {w, my, w - 1, my},        {w + 1, my, w - 1, my},        // right
        {mx, -1, mx, 0},           {mx, -2, mx, 0},               // bottom
        {mx, h, mx, h - 1},        {mx, h + 1, mx, h - 1},        // top
        {-1, -2, 0, 0},            {w + 1, -1, w - 1, 0},         // corners
        {-2, h, 0, h - 1},         {INT16_MIN, INT16_MAX, 0, h - 1},
    };
    for (const Call3& c : calls) {
      for (const Case& k : cases) {
        const std::string what = std::string(d.name) + " " + c.name + "(" + std::to_string(k.x) +
                                 ", " + std::to_string(k.y) + ")";
        // Runs the call at (x, y), then a line to the middle; the statuses of
        // the two calls.
        auto draw = [&](int x, int y) {
          pc::Reset();
          DrvReset();
          testing::internal::CaptureStdout();
          Start(d);
          testing::internal::GetCapturedStdout();
          const auto sx = static_cast<int16_t>(x), sy = static_cast<int16_t>(y);
          switch (c.call) {
            case kPlot: DrvPlot(sx, sy); break;
            case kMove: DrvMoveTo(sx, sy); break;
            case kLine:
              DrvMoveTo(static_cast<int16_t>(mx), static_cast<int16_t>(my));
              DrvLineTo(sx, sy);
              break;
          }
          const int16_t first = status;
          EXPECT_EQ(Dot(g_drv.CurX, g_drv.CurY), Dot(k.cx, k.cy)) << what;
          DrvLineTo(static_cast<int16_t>(mx), static_cast<int16_t>(my));
          return std::pair(first, status);
        };
        const int16_t clamped = k.y != k.cy ? c.y_status : c.x_status;
        EXPECT_EQ(draw(k.x, k.y), std::pair(clamped, int16_t{kDone})) << what;
        if (c.call != kMove) {
          EXPECT_NE(DotAt(k.cx, k.cy), 0) << what << ": the edge dot";
        }
        // The edges across the screen from the ones passed stay dark.
        int lit_across = 0;
        for (int y = 0; y < h; ++y) {
          lit_across += (k.x < 0 && DotAt(w - 1, y) != 0) + (k.x >= w && DotAt(0, y) != 0);
        }
        for (int x = 0; x < w; ++x) {
          lit_across += (k.y < 0 && DotAt(x, h - 1) != 0) + (k.y >= h && DotAt(x, 0) != 0);
        }
        EXPECT_EQ(lit_across, 0) << what << ": dots on the edge across the screen";
        const auto picture = Snapshot();
        EXPECT_EQ(draw(k.cx, k.cy), std::pair(int16_t{kDone}, int16_t{kDone})) << what;
        EXPECT_TRUE(Snapshot() == picture) << what << ": not the picture of the clamped dot";
      }
    }
  }
  // A dot on the last column and row is inside.
  Start(AllDevices()[0]);
  DrvPlot(639, 349);
  EXPECT_EQ(status, kDone);
  EXPECT_EQ(LitDots(), (Dots{{639, 349}}));
}

// Colours of the dots of row y from x0 to x1 on CgaDirect 0 (fore 3, back 1
// after SetUpStyled), as a string of digits.
std::string Row(int y, int x0, int x1) {
  std::string s;
  for (int x = x0; x <= x1; ++x) s += static_cast<char>('0' + DriverTest::DotAt(x, y));
  return s;
}

class StyleTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    const int16_t p[] = {3, 0, 0, 0, 0};
    DrvStart(CgaDirect, 0, p, status);
    DrvSetBackground(1);  // the background colour that the flag writes
    DrvMoveTo(0, 10);
  }
};

TEST_F(StyleTest, StyleIsConsumedFromTheTopBitAndRunsOnAcrossCalls) {
  uint16_t old = 0;
  DrvSetLineStyle(0xF0F0, old);
  EXPECT_EQ(old, 0xFFFF);
  DrvSetWriteMode(kPutStyledDot, 0);
  for (int16_t split : {3, 6, 11}) {
    DrvMoveTo(0, static_cast<int16_t>(10 + split));
    DrvLineTo(split, static_cast<int16_t>(10 + split));
    DrvLineTo(16, static_cast<int16_t>(10 + split));
    EXPECT_EQ(Row(10 + split, 1, 16), "3333000033330000") << split;
  }
  // Dots written by other writers take no style bits.
  DrvSetLineStyle(0x8000, old);
  DrvSetWriteMode(kPutDot, 0);
  DrvPlot(50, 50);
  DrvSetWriteMode(kPutStyledDot, 0);
  DrvMoveTo(0, 40);
  DrvLineTo(3, 40);
  EXPECT_EQ(Row(40, 1, 3), "300");
}

TEST_F(StyleTest, BackgroundFlagWritesTheZeroBits) {
  uint16_t old = 0;
  DrvSetLineStyle(0xC3C3, old);
  DrvSetWriteMode(kPutStyledDot, 1);
  DrvLineTo(8, 10);
  EXPECT_EQ(Row(10, 1, 8), "33111133");
}

TEST_F(StyleTest, PatternIsFixedToTheScreen) {
  uint16_t pattern[16] = {};
  for (uint16_t& r : pattern) r = 0x8000;
  DrvSetFillPattern(pattern);
  DrvSetWriteMode(kPutPatternDot, 1);
  DrvLineTo(40, 10);
  EXPECT_EQ(Row(10, 1, 40), "1111111111111113111111111111111311111111");
  // Row r of the pattern falls on rows r, r + 16, ... from the bottom; bit
  // 15 - x mod 16 on columns x.
  for (uint16_t& r : pattern) r = 0;
  pattern[3] = 0x1000;
  DrvSetFillPattern(pattern);
  DrvSetWriteMode(kPutPatternDot, 0);
  DrvMoveTo(19, 0);
  DrvLineTo(19, 60);
  Dots lit;
  for (int y = 0; y <= 60; ++y)
    if (DotAt(19, y) == 3) lit.insert({19, y});
  EXPECT_EQ(lit, (Dots{{19, 3}, {19, 19}, {19, 35}, {19, 51}}));
}

TEST_F(StyleTest, WriteModeErrorsKeepTheWriterButStoreTheFlag) {
  DrvSetWriteMode(kPutStyledDot, 0);
  DrvSetWriteMode(kWriteModeCount, 0);
  EXPECT_EQ(status, kBadWriteMode);
  DrvSetWriteMode(kPutStyledDot, 3);
  EXPECT_EQ(status, kBadBackgroundFlag);
  EXPECT_EQ(g_drv.ops.CurrentDotWriter, g_drv.ops.Writers[kPutStyledDot]);
  uint16_t old = 0;
  DrvSetLineStyle(0x0FFF, old);
  DrvLineTo(4, 10);  // flag 3 is stored: bit 0 writes the zero bits
  EXPECT_EQ(Row(10, 1, 4), "1111");
  DrvSetWriteMode(-1, 0);
  EXPECT_EQ(status, kBadWriteMode);
}

TEST_F(StyleTest, ReservedModesDrawNothing) {
  for (int16_t mode = kFirstReserved; mode < kWriteModeCount; ++mode) {
    DrvSetWriteMode(mode, 1);
    EXPECT_EQ(status, kDone) << mode;
    DrvMoveTo(0, 10);
    DrvLineTo(30, 20);
    DrvPlot(5, 5);
    EXPECT_TRUE(LitDots().empty()) << mode;
  }
}

TEST_F(StyleTest, InvertingStyledAndPatternedModes) {
  uint16_t old = 0;
  DrvSetLineStyle(0xF0F0, old);
  DrvSetWriteMode(kPutDot, 0);
  DrvLineTo(16, 10);  // a solid line of colour 3 to invert
  DrvMoveTo(0, 10);
  DrvSetWriteMode(kInvertStyledDot, 0);
  DrvLineTo(16, 10);
  EXPECT_EQ(Row(10, 1, 16), "0000333300003333");
  uint16_t pattern[16] = {};
  for (uint16_t& r : pattern) r = 0xAAAA;
  DrvSetFillPattern(pattern);
  DrvSetWriteMode(kInvertPatternDot, 1);
  DrvMoveTo(0, 10);
  DrvLineTo(8, 10);
  EXPECT_EQ(Row(10, 1, 8), "13131010");  // invert where set, background where not
}

#if TERRALOG_BOXMAP_DRIVER
TEST_F(StyleTest, BuiltinStyles) {
  struct Case {
    int16_t number;
    uint16_t style;
    DrvStatus status;
  };
  const Case cases[] = {{0, 0xFFFF, kDone}, {2, 0xFF10, kDone}, {12, 0x0080, kDone},
                        {17, 0x5071, kDone}, {18, 0x5071, kBadLineStyleNumber}, {-1, 0x5071, kBadLineStyleNumber}};
  for (const Case& c : cases) {
    DrvPickLineStyle(c.number);
    EXPECT_EQ(status, c.status) << c.number;
    EXPECT_EQ(g_drv.LineStyle, c.style) << c.number;
  }
  DrvSetWriteMode(6, 0);
  EXPECT_EQ(status, kDone);
  DrvSetWriteMode(7, 0);
  EXPECT_EQ(status, kBadWriteMode);
}
#else
TEST_F(StyleTest, NineWriteModes) {
  DrvSetWriteMode(8, 0);
  EXPECT_EQ(status, kDone);
  DrvSetWriteMode(9, 0);
  EXPECT_EQ(status, kBadWriteMode);
}
#endif

// Inverting the same drawing twice puts every byte of memory back.
TEST_F(DriverTest, InvertingTwiceRestoresMemoryOnEveryDevice) {
  for (const Device& d : AllDevices()) {
    pc::Reset();
    DrvReset();
    testing::internal::CaptureStdout();
    Start(d);
    testing::internal::GetCapturedStdout();
    for (int16_t i = 0; i < 20; ++i) DrvPlot(static_cast<int16_t>(i * 7), static_cast<int16_t>(i * 5));
    DrvLineTo(300, 190);
    const auto before = Snapshot();
    uint16_t pattern[16];
    for (int i = 0; i < 16; ++i) pattern[i] = static_cast<uint16_t>(0x9249u << (i % 3));
    DrvSetFillPattern(pattern);
    for (int16_t mode : {kInvertDot, kInvertPatternDot, kInvertStyledDot}) {
      DrvSetWriteMode(mode, 0);
      for (int pass = 0; pass < 2; ++pass) {
        uint16_t old = 0;
        DrvSetLineStyle(0xE4C1, old);
        DrvMoveTo(3, 4);
        DrvLineTo(250, 17);
        DrvLineTo(9, 180);
        DrvLineTo(3, 4);
        DrvPlot(100, 100);
      }
      EXPECT_EQ(Snapshot(), before) << d.name << " mode " << mode;
    }
  }
}

}  // namespace
