// WINDOW, VIEW, NDC and the dot mapping.
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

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

// An independent evaluation of the mapping: every formula in long double,
// rounded to float exactly where a field is stored, and the library's
// fields compared bit for bit (both floating-point builds run this).
namespace reference {

using LD = long double;

uint32_t Bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}

struct Mapping {
  float wx1 = 0, wx2 = 3999, wy1 = 0, wy2 = 2999;
  float nx1 = 0, nx2 = 3999, ny1 = 0, ny2 = 2999;
  float vx1 = 0, vx2 = 3999, vy1 = 0, vy2 = 2999;
  float xscale = 0, yscale = 0, xoff = 0, xend = 0, yoff = 0, yend = 0;
  int left = 0, right = 0, bottom = 0, top = 0;
  int maxx = 0, maxy = 0;

  static float Span(float lo, float hi) { return static_cast<float>(LD{hi} - LD{lo}); }
  static float Edge(float v, float n1, float nspan, int max) {
    return static_cast<float>((LD{v} - LD{n1}) / LD{nspan} * LD(max) + 0.5L);
  }
  void Recompute() {
    const float wxs = Span(wx1, wx2), wys = Span(wy1, wy2);
    const float nxs = Span(nx1, nx2), nys = Span(ny1, ny2);
    const float vxs = Span(vx1, vx2), vys = Span(vy1, vy2);
    xscale = static_cast<float>(LD{vxs} / LD{nxs} * LD(maxx) / LD{wxs});
    yscale = static_cast<float>(LD{vys} / LD{nys} * LD(maxy) / LD{wys});
    xoff = Edge(vx1, nx1, nxs, maxx);
    xend = Edge(vx2, nx1, nxs, maxx);
    yoff = Edge(vy1, ny1, nys, maxy);
    yend = Edge(vy2, ny1, nys, maxy);
    left = static_cast<int>(xoff);  // C++ conversion truncates toward zero
    right = static_cast<int>(xend);
    bottom = static_cast<int>(yoff);
    top = static_cast<int>(yend);
  }
  // Toward zero; beyond the int16 range the library saturates.
  static int Trunc16(LD v) {
    if (v >= 32768.0L) return 32767;
    if (v <= -32769.0L) return -32768;
    return static_cast<int>(v);
  }
  int XDot(float x) const { return Trunc16((LD{x} - LD{wx1}) * LD{xscale} + LD{xoff}); }
  int YDot(float y) const { return Trunc16((LD{y} - LD{wy1}) * LD{yscale} + LD{yoff}); }
  // The dot difference is stored as a REAL before the division.
  float XWorld(int col) const {
    const float d = static_cast<float>(col - left);
    return static_cast<float>(LD{d} / LD{xscale} + LD{wx1});
  }
  float YWorld(int row) const {
    const float d = static_cast<float>(row - bottom);
    return static_cast<float>(LD{d} / LD{yscale} + LD{wy1});
  }
};

// Awkward fractions, reproducible.
struct Numbers {
  uint32_t state = 7;
  uint32_t Next() { return (state = state * 1664525u + 1013904223u) >> 8; }
  float Any(int lo, int hi) {
    return static_cast<float>(lo + static_cast<int>(Next() % static_cast<uint32_t>(hi - lo))) +
           static_cast<float>(Next() % 1000) / 997.0f;
  }
};

}  // namespace reference

TEST_F(GraphicsTest, MappingFieldsMatchAnIndependentEvaluation) {
  using reference::Bits;
  struct Device {
    int16_t type, mode;
  };
  const Device devices[] = {{CgaDirect, 0}, {CgaDirect, 1}, {Z100, 1}, {Ids440, 0}};
  reference::Numbers n;
  int mismatches = 0;
  for (int i = 0; i < 400 && mismatches < 10; ++i) {
    pc::Reset();
    DrvReset();
    GrReset();
    const Device& d = devices[i % 4];
    GRSTRT(d.type, d.mode, 0);
    reference::Mapping m;
    m.maxx = GRSTATE.MAXXDOT;
    m.maxy = GRSTATE.MAXYDOT;
    m.Recompute();
    // Window first (as BOXMAP does), then space and viewport; every other
    // round the viewport before the window.
    m.wx1 = n.Any(-20000, 0);
    m.wx2 = n.Any(1, 20000);
    m.wy1 = n.Any(-9000, 0);
    m.wy2 = n.Any(1, 9000);
    if (i % 5 == 0) std::swap(m.wx1, m.wx2);  // mirrored
    m.nx1 = n.Any(-10, 10);
    m.nx2 = n.Any(500, 5000);
    m.ny1 = n.Any(-10, 10);
    m.ny2 = n.Any(500, 5000);
    m.vx1 = n.Any(-10, 100);
    m.vx2 = n.Any(400, 5000);
    m.vy1 = n.Any(-10, 100);
    m.vy2 = n.Any(400, 5000);
    if (i % 2 == 0) {
      WINDOW(m.wx1, m.wx2, m.wy1, m.wy2);
      NDC(m.nx1, m.nx2, m.ny1, m.ny2);
      VIEW(m.vx1, m.vx2, m.vy1, m.vy2);
    } else {
      NDC(m.nx1, m.nx2, m.ny1, m.ny2);
      VIEW(m.vx1, m.vx2, m.vy1, m.vy2);
      WINDOW(m.wx1, m.wx2, m.wy1, m.wy2);
    }
    m.Recompute();
    const GrState& g = GRSTATE;
    const struct {
      const char* name;
      float lib, ref;
    } fields[] = {
        {"WXSPAN", g.WXSPAN, reference::Mapping::Span(m.wx1, m.wx2)},
        {"VYSPAN", g.VYSPAN, reference::Mapping::Span(m.vy1, m.vy2)},
        {"NXSPAN", g.NXSPAN, reference::Mapping::Span(m.nx1, m.nx2)},
        {"XSCALE", g.XSCALE, m.xscale},   {"YSCALE", g.YSCALE, m.yscale},
        {"XDOTOFF", g.XDOTOFF, m.xoff},   {"XDOTEND", g.XDOTEND, m.xend},
        {"YDOTOFF", g.YDOTOFF, m.yoff},   {"YDOTEND", g.YDOTEND, m.yend},
    };
    for (const auto& f : fields) {
      if (Bits(f.lib) != Bits(f.ref)) {
        ADD_FAILURE() << "case " << i << " " << f.name << " " << f.lib << " != " << f.ref;
        ++mismatches;
      }
    }
    EXPECT_EQ(g.VLEFTDOT, m.left) << i;
    EXPECT_EQ(g.VRIGHTDOT, m.right) << i;
    EXPECT_EQ(g.VBOTTOMDOT, m.bottom) << i;
    EXPECT_EQ(g.VTOPDOT, m.top) << i;

    // Points in and around the window, and the way back from dots.
    for (int k = 0; k < 20; ++k) {
      const float x = n.Any(-25000, 25000), y = n.Any(-12000, 12000);
      EXPECT_EQ(XTODOT(x), m.XDot(x)) << i << " x " << x;
      EXPECT_EQ(YTODOT(y), m.YDot(y)) << i << " y " << y;
#if !TERRALOG_BOXMAP_DRIVER
      const int16_t col = static_cast<int16_t>(n.Next() % (m.maxx + 1));
      const int16_t row = static_cast<int16_t>(n.Next() % (m.maxy + 1));
      DrvMoveTo(col, row);
      REAL wx = 0, wy = 0;
      XYDOT(wx, wy);
      if (Bits(wx) != Bits(m.XWorld(col)) || Bits(wy) != Bits(m.YWorld(row))) {
        ADD_FAILURE() << "case " << i << " XYDOT(" << col << ", " << row << ")";
        ++mismatches;
      }
#endif
    }
  }
}

}  // namespace

// The dot table gives GrMapPoint's point, bit for bit, for every whole
// number on each axis: inside the window and outside, with clipping on and
// off, for windows with whole, fractional, reversed and out-of-range bounds,
// and again after the window changes (the table must not keep old dots).
TEST_F(GraphicsTest, DotTableMapsAsGrMapPoint) {
  struct Window {
    const char* what;
    REAL x1, x2, y1, y2;
  };
  const Window windows[] = {
      {"whole world in minutes", -10800, 10800, -5400, 5400},
      {"fractional bounds", -10.5f, 20.25f, -0.75f, 3.5f},
      {"no whole number inside", 0.2f, 0.7f, -0.9f, -0.1f},
      {"reversed", 100, -100, 50, -50},
      {"wider than the int16 range", -1.0e6f, 1.0e6f, -4.0e4f, 3.3e4f},
      {"one world unit per dot", 0, 319, 0, 199},
  };
  StartCga();
  GrDotTable table;
  for (const bool clip : {false, true}) {
    for (const Window& w : windows) {
      SCOPED_TRACE(std::string(w.what) + (clip ? ", clipped" : ""));
      if (clip) CLIP(); else NOCLIP();
      WINDOW(w.x1, w.x2, w.y1, w.y2);
      table.Fill();
      const auto same = [&](int16_t x, int16_t y) {
        const GrPoint a = table.Map(x, y);
        const GrPoint b = GrMapPoint(static_cast<REAL>(x), static_cast<REAL>(y));
        return std::memcmp(&a.x, &b.x, sizeof a.x) == 0 && std::memcmp(&a.y, &b.y, sizeof a.y) == 0 &&
               a.col == b.col && a.row == b.row && a.code == b.code;
      };
      // Each axis through every whole number, the other axis inside the
      // window where it has a whole number, and far outside it.
      int bad = 0;
      for (const int16_t other : {int16_t{0}, int16_t{1}, int16_t{-32768}, int16_t{32767}}) {
        for (int v = -32768; v <= 32767; ++v) {
          const auto t = static_cast<int16_t>(v);
          if (!same(t, other)) ++bad;
          if (!same(other, t)) ++bad;
        }
      }
      EXPECT_EQ(bad, 0);
    }
  }
}
