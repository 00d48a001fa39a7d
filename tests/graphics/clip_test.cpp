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

}  // namespace
