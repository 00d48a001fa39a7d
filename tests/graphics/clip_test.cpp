// Clipping at the window: the clipper's cuts, its end exchange and where the
// device pen ends.
#include <utility>

#include "graphics_fixture.h"

namespace {

struct ClipCase {
  const char* what;
  REAL mx, my, dx, dy;          // MOVE, then DRAW
  bool drawn;
  REAL sx0, sy0, sx1, sy1;      // the segment as drawn: first dot, then last
};

// Window 0..100 by 0..100 on 320 x 200.
const ClipCase kClipCases[] = {
    {"new point right: drawn back to the old end", 50, 50, 150, 50, true, 100, 50, 50, 50},
    {"old point left: cut, then to the new point", -50, 50, 50, 50, true, 0, 50, 50, 50},
    {"both cut, ends exchanged", -10, 40, 50, 160, true, 20, 100, 0, 60},
    {"both left: nothing", -10, -10, -5, 200, false, 0, 0, 0, 0},
    {"cut twice, accepted", -10, 50, 50, -10, true, 40, 0, 0, 40},
    {"from an outside move", 200, 200, 50, 50, true, 100, 100, 50, 50},
    {"inside", 10, 20, 90, 80, true, 10, 20, 90, 80},
    {"zero length inside writes its dot", 30, 30, 30, 30, true, 30, 30, 30, 30},
    {"zero length outside", 130, 30, 130, 30, false, 0, 0, 0, 0},
};

void StartWindow100() {
  GRSTRT(CgaDirect, 0, 0);
  WINDOW(0, 100, 0, 100);
}

TEST_F(GraphicsTest, ClipsLinesAtTheWindow) {
  for (const ClipCase& c : kClipCases) {
    pc::Reset();
    DrvReset();
    GrReset();
    StartWindow100();
    MOVE(c.mx, c.my);
    DRAW(c.dx, c.dy);
    const Dots lit = LitDots();
    const Dot pen = Pen();
    EXPECT_EQ(GRSTATE.CPX, c.dx) << c.what;
    EXPECT_EQ(GRSTATE.CPY, c.dy) << c.what;

    // The same segment straight through the driver, in the same direction.
    pc::Reset();
    DrvReset();
    GrReset();
    StartWindow100();
    if (c.drawn) {
      DrvPlot(XTODOT(c.sx0), YTODOT(c.sy0));
      DrvLineTo(XTODOT(c.sx1), YTODOT(c.sy1));
    }
    EXPECT_EQ(lit, LitDots()) << c.what;
    EXPECT_EQ(pen, Pen()) << c.what;
    if (!c.drawn) {
      EXPECT_TRUE(lit.empty()) << c.what;
    }
  }
}

TEST_F(GraphicsTest, PointTestsTakeBoundsAsInside) {
  StartWindow100();
  PLOT(100, 100);
  PLOT(0, 0);
  PLOT(100.001f, 50);
  PLOT(50, -0.001f);
  EXPECT_EQ(LitDots(), (Dots{{319, 199}, {0, 0}}));
  EXPECT_EQ(GRSTATE.CPX, 50.0f);
  EXPECT_EQ(GRSTATE.CPY, -0.001f);

  MOVE(50, 50);
  const Dot pen = Pen();
  MOVE(150, 50);  // outside: the pen stays
  EXPECT_EQ(Pen(), pen);
  EXPECT_EQ(GRSTATE.CPX, 150.0f);
  NOCLIP();
  MOVE(150, 50);  // no clipping: the driver clamps
  EXPECT_EQ(Pen(), Dot(319, 100));
}

TEST_F(GraphicsTest, ReversedWindowDrawsNothingWithClipping) {
  GRSTRT(CgaDirect, 0, 0);
  WINDOW(100, 0, 0, 100);
  MOVE(50, 50);
  DRAW(60, 60);
  PLOT(50, 50);
  EXPECT_TRUE(LitDots().empty());
  EXPECT_EQ(Pen(), Dot(0, 0));
}

// With the y bounds reversed, the clipper can meet an edge intersection
// whose denominator is zero; the segment is dropped.
TEST_F(GraphicsTest, ZeroDenominatorInTheClipperDropsTheSegment) {
  GRSTRT(CgaDirect, 0, 0);
  WINDOW(0, 100, 10, 0);
  MOVE(-50, 5);
  DRAW(50, -5);
  EXPECT_TRUE(LitDots().empty());
  EXPECT_EQ(GRSTATE.CPX, 50.0f);
  EXPECT_EQ(GRSTATE.CPY, -5.0f);
}

// The clipper worked independently in long double, each cut coordinate
// rounded to float when stored; the library's DRAW must leave the same
// picture and pen as the reference segment sent straight to the driver.
struct RefClip {
  float xmin, xmax, ymin, ymax;
  int Code(float x, float y) const {
    int c = y > ymax ? 1 : (y < ymin ? 2 : 0);
    return c | (x > xmax ? 4 : (x < xmin ? 8 : 0));
  }
  bool Clip(float& x0, float& y0, float& x1, float& y1) const {
    using LD = long double;
    int c0 = Code(x0, y0), c1 = Code(x1, y1);
    for (;;) {
      if (c0 & c1) return false;
      if (c0 == 0 && c1 == 0) return true;
      if (c0 == 0) {
        std::swap(x0, x1);
        std::swap(y0, y1);
        std::swap(c0, c1);
      }
      if (c0 & 3) {
        const float e = (c0 & 1) ? ymax : ymin;
        x0 = static_cast<float>(LD{x0} + (LD{x1} - LD{x0}) * (LD{e} - LD{y0}) / (LD{y1} - LD{y0}));
        y0 = e;
        c0 = x0 > xmax ? 4 : (x0 < xmin ? 8 : 0);
      } else {
        const float e = (c0 & 4) ? xmax : xmin;
        y0 = static_cast<float>(LD{y0} + (LD{y1} - LD{y0}) * (LD{e} - LD{x0}) / (LD{x1} - LD{x0}));
        x0 = e;
        c0 = y0 > ymax ? 1 : (y0 < ymin ? 2 : 0);
      }
    }
  }
};

TEST_F(GraphicsTest, ClipperMatchesAnIndependentEvaluation) {
  uint32_t state = 99;
  auto any = [&state](int lo, int hi) {
    state = state * 1664525u + 1013904223u;
    const int whole = lo + static_cast<int>((state >> 8) % static_cast<uint32_t>(hi - lo));
    state = state * 1664525u + 1013904223u;
    return static_cast<float>(whole) + static_cast<float>((state >> 8) % 1000) / 997.0f;
  };
  for (int i = 0; i < 400; ++i) {
    // Every other case a window a few hundred float steps wide, far from
    // the origin, so that each rounding of a cut shows in the dots.
    const float base = i % 2 ? 1000.0f : 0.0f, unit = i % 2 ? 1.0f / 8192 : 1.0f;
    auto at = [&](int lo, int hi) { return static_cast<float>(base + unit * any(lo, hi)); };
    const RefClip w{at(-30, 0), at(90, 120), at(-20, 0), at(60, 80)};
    float x0 = at(-90, 200), y0 = at(-90, 160), x1 = at(-90, 200), y1 = at(-90, 160);
    const float newx = x1, newy = y1;
    const auto start = [&w] {
      pc::Reset();
      DrvReset();
      GrReset();
      GRSTRT(CgaDirect, 0, 0);
      WINDOW(w.xmin, w.xmax, w.ymin, w.ymax);
    };
    start();
    MOVE(x0, y0);
    DRAW(x1, y1);
    EXPECT_EQ(GRSTATE.CPX, newx);
    EXPECT_EQ(GRSTATE.CPY, newy);
    const std::vector<uint8_t> picture = Memory();
    const Dot pen = Pen();

    start();
    MOVE(x0, y0);  // the same pen before the segment
    if (w.Clip(x0, y0, x1, y1)) {
      DrvPlot(XTODOT(x0), YTODOT(y0));
      DrvLineTo(XTODOT(x1), YTODOT(y1));
    }
    EXPECT_TRUE(picture == Memory()) << "case " << i;
    EXPECT_EQ(pen, Pen()) << "case " << i;
  }
}

}  // namespace
