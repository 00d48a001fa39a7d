// WINDOW, VIEW, NDC and the dot mapping.
#include <cmath>
#include <limits>

#include "graphics_fixture.h"

namespace {

struct MapCase {
  const char* what;
  REAL wx1, wx2, wy1, wy2;  // window
  bool x_axis;
  REAL v;
  int16_t dot;
};

// 320 x 200 display (MAXXDOT 319, MAXYDOT 199), default space and viewport.
const MapCase kMapCases[] = {
    {"default x 0", 0, 3999, 0, 2999, true, 0.0f, 0},
    {"default x 3999", 0, 3999, 0, 2999, true, 3999.0f, 319},
    {"default x 1000", 0, 3999, 0, 2999, true, 1000.0f, 80},
    {"default y 2999", 0, 3999, 0, 2999, false, 2999.0f, 199},
    {"default y 0", 0, 3999, 0, 2999, false, 0.0f, 0},
    {"centred x 0", -100, 100, -100, 100, true, 0.0f, 160},
    {"centred y 0", -100, 100, -100, 100, false, 0.0f, 100},
    {"centred x 100", -100, 100, -100, 100, true, 100.0f, 319},
    // (x - 0) * 1 + 0.5 = -0.6 and -1.2: truncation toward zero
    {"sum -0.6 gives column 0", 0, 319, 0, 199, true, -1.1f, 0},
    {"sum -1.2 gives column -1", 0, 319, 0, 199, true, -1.7f, -1},
    {"reversed window mirrors", 10, 0, 0, 10, true, 10.0f, 0},
    {"reversed window mirrors, other end", 10, 0, 0, 10, true, 0.0f, 319},
    {"far right saturates", 0, 319, 0, 199, true, 1.0e9f, INT16_MAX},
    {"far left saturates", 0, 319, 0, 199, true, -1.0e9f, INT16_MIN},
    {"far up saturates", 0, 319, 0, 199, false, 3.0e38f, INT16_MAX},
};

TEST_F(GraphicsTest, MapsWorldToDots) {
  for (const MapCase& c : kMapCases) {
    GrReset();
    StartCga();
    WINDOW(c.wx1, c.wx2, c.wy1, c.wy2);
    EXPECT_EQ(c.x_axis ? XTODOT(c.v) : YTODOT(c.v), c.dot) << c.what;
  }
}

TEST_F(GraphicsTest, NdcAloneChangesNoMapping) {
  StartCga();
  const GrState before = GRSTATE;
  NDC(0, 1000, 0, 1000);
  EXPECT_EQ(GRSTATE.XSCALE, before.XSCALE);
  EXPECT_EQ(GRSTATE.YDOTOFF, before.YDOTOFF);
  EXPECT_EQ(GRSTATE.NXSPAN, 1000.0f);
  EXPECT_EQ(XTODOT(1000.0f), 80);

  VIEW(0, 1000, 250, 1000);
  EXPECT_EQ(GRSTATE.VBOTTOMDOT, 50);  // TRUNC(0.25 * 199 + 0.5)
  EXPECT_EQ(GRSTATE.VTOPDOT, 199);
  EXPECT_EQ(GRSTATE.VLEFTDOT, 0);
  EXPECT_EQ(GRSTATE.VRIGHTDOT, 319);
  EXPECT_EQ(YTODOT(0.0f), 50);
  EXPECT_EQ(YTODOT(2999.0f), 199);
  EXPECT_EQ(XTODOT(3999.0f), 319);
}

TEST_F(GraphicsTest, ScalesAreRoundedOnceFromExtendedIntermediates) {
  StartCga();
  WINDOW(-180.0f, 180.0f, -90.0f, 90.0f);
  // XSCALE = ((3999 / 3999) * 319) / 360 rounded once to REAL.
  EXPECT_EQ(GRSTATE.XSCALE, static_cast<float>(319.0L / 360.0L));
  EXPECT_EQ(GRSTATE.YSCALE, static_cast<float>(199.0L / 180.0L));
  EXPECT_EQ(GRSTATE.XDOTOFF, 0.5f);
  EXPECT_EQ(GRSTATE.XDOTEND, 319.5f);
  EXPECT_EQ(GRSTATE.WXSPAN, 360.0f);
}

// Zero (or unusable) spans are not taken: the mapping stays as it was and
// no dot value turns into NaN or infinity.
TEST_F(GraphicsTest, ZeroSpanKeepsPreviousMapping) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Call {
    const char* what;
    void (*op)(REAL, REAL, REAL, REAL);
    REAL x1, x2, y1, y2;
  };
  const Call calls[] = {
      {"window x", WINDOW, 5, 5, 0, 10},       {"window y", WINDOW, 0, 10, 3, 3},
      {"view x", VIEW, 100, 100, 0, 2999},     {"view y", VIEW, 0, 3999, 7, 7},
      {"ndc x", NDC, 0, 0, 0, 1000},           {"ndc y", NDC, 0, 1000, 2, 2},
      {"window infinite", WINDOW, -inf, 0, 0, 1},
      {"window span overflows", WINDOW, -3e38f, 3e38f, 0, 1},
  };
  for (const Call& c : calls) {
    GrReset();
    StartCga();
    WINDOW(-100, 100, -100, 100);
    const GrState before = GRSTATE;
    c.op(c.x1, c.x2, c.y1, c.y2);
    VIEW(GRSTATE.VXMIN, GRSTATE.VXMAX, GRSTATE.VYMIN, GRSTATE.VYMAX);  // recompute
    EXPECT_TRUE(SameState(GRSTATE, before)) << c.what;
    EXPECT_EQ(XTODOT(0.0f), 160) << c.what;
    EXPECT_EQ(YTODOT(0.0f), 100) << c.what;
  }
}

}  // namespace
