// Circles and arcs: the ellipse tracer's path, its ends and the dot test.
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "graphics_fixture.h"

#if !TERRALOG_BOXMAP_DRIVER

namespace {

constexpr int kCx = 160, kCy = 100;

// One world unit per dot, so A = B = 1000 and R = r.
class ArcTest : public GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    StartCgaDotWindow();
  }
  static Dots Around() { return Shifted(LitDots(), kCx, kCy); }
};

TEST_F(ArcTest, RadiusZeroWritesCentreBelowAndCentreAgain) {
  CIRC(kCx, kCy, 0);
  EXPECT_EQ(Around(), (Dots{{0, 0}, {0, -1}}));
  EXPECT_EQ(Pen(), Dot(kCx, kCy));
  EXPECT_EQ(GRSTATE.CPX, kCx);
  EXPECT_EQ(GRSTATE.CPY, kCy);

  GrReset();
  pc::Reset();
  DrvReset();
  StartCgaDotWindow();
  SETTOG();
  CIRC(kCx, kCy, 0);  // the centre twice: back to background
  EXPECT_EQ(Around(), (Dots{{0, -1}}));
}

TEST_F(ArcTest, RadiusOneWritesSixDotsStartingAndEndingOnTheRight) {
  CIRC(kCx, kCy, 1);
  EXPECT_EQ(Around(), (Dots{{1, 0}, {0, 1}, {-1, 0}, {-1, -1}, {0, -1}}));
  EXPECT_EQ(Pen(), Dot(kCx + 1, kCy));
  SETTOG();
  CIRC(kCx, kCy, 1);  // every dot inverted back, the start dot twice more
  EXPECT_EQ(Around(), (Dots{{1, 0}}));
}

struct ArcCase {
  const char* what;
  REAL start, end;
  int writes;       // dots written, counting repeats
  Dot first, last;  // relative to the centre
};

// R = 50.
const ArcCase kArcCases[] = {
    // the start dot (50, 0) twice: the loop stops at (50, -1) and the end
    // dot is written again
    {"full circle", 0, 0, 285, {50, 0}, {50, 0}},
    {"quarter", 0, 90, 72, {50, 0}, {0, 50}},
    {"the long way round", 90, 0, 214, {0, 50}, {50, 0}},
    // The end (35, 36) is met at the first step, when count is 1: once round.
    {"one degree becomes a circle", 45, 46, 286, {35, 35}, {35, 36}},
};

// Each dot is written at most twice, so the writes are the dots lit in
// normal drawing plus those that inverting drawing writes back to
// background.
TEST_F(ArcTest, ArcsOfRadiusFifty) {
  for (const ArcCase& c : kArcCases) {
    GrReset();
    pc::Reset();
    DrvReset();
    StartCgaDotWindow();
    ARC(kCx, kCy, 50, c.start, c.end);
    const Dots dots = Around();
    EXPECT_TRUE(dots.count(c.first)) << c.what;
    EXPECT_TRUE(dots.count(c.last)) << c.what;
    EXPECT_EQ(Pen(), Dot(kCx + c.last.first, kCy + c.last.second)) << c.what;
    for (const Dot& d : dots) {
      const double r = std::hypot(d.first, d.second);
      EXPECT_NEAR(r, 50.0, 1.0) << c.what << " " << d.first << "," << d.second;
    }

    GrReset();
    pc::Reset();
    DrvReset();
    StartCgaDotWindow();
    SETTOG();
    ARC(kCx, kCy, 50, c.start, c.end);
    const Dots odd = Around();
    EXPECT_EQ(static_cast<int>(2 * dots.size() - odd.size()), c.writes) << c.what;
  }
}

TEST_F(ArcTest, FullCircleInvertedTwiceRestoresMemory) {
  const std::vector<uint8_t> before = Memory();
  SETTOG();
  CIRC(kCx, kCy, 50);
  // 285 writes with the start dot twice: it ends unchanged.
  EXPECT_EQ(Around().size(), 283u);
  EXPECT_EQ(DotAt(kCx + 50, kCy), 0);
  CIRC(kCx, kCy, 50);
  EXPECT_EQ(Memory(), before);
}

// R sin(start) beyond about 46 dots puts the start error past 32 bits.
TEST_F(ArcTest, LargeStartErrorStaysOnTheCircle) {
  ARC(kCx, kCy, 90, 60, 120);
  const Dots dots = Around();
  EXPECT_TRUE(dots.count({45, 78}));
  EXPECT_TRUE(dots.count({-45, 78}));
  EXPECT_EQ(Pen(), Dot(kCx - 45, kCy + 78));
  for (const Dot& d : dots) {
    EXPECT_NEAR(std::hypot(d.first, d.second), 90.0, 1.0) << d.first << "," << d.second;
    EXPECT_GE(d.second, 77);  // the short way, not around
  }
}

TEST_F(ArcTest, WorldCircleBecomesAnEllipseOfDots) {
  // Default window on 320 x 200: 319/3999 columns but 199/2999 rows per
  // unit, so A = 199 * 3999 * 1000 / (319 * 2999) = 831.8...
  WINDOW(0, 3999, 0, 2999);
  CIRC(2000, 1500, 500);  // R = TRUNC(500 * 319 / 3999 + 0.5) = 40
  const Dots dots = Shifted(LitDots(), XTODOT(2000), YTODOT(1500));
  int maxx = 0, maxy = 0;
  for (const Dot& d : dots) {
    maxx = std::max(maxx, std::abs(d.first));
    maxy = std::max(maxy, std::abs(d.second));
  }
  EXPECT_EQ(maxx, 40);
  EXPECT_EQ(maxy, 33);  // 40 * 0.832
}

TEST_F(ArcTest, ClippingDropsDotsOutsideTheViewport) {
  VIEW(0, 2000, 0, 2999);  // left half of the dots: columns 0..160
  WINDOW(0, 159.5f, 0, 199);  // keep one world unit per dot
  ASSERT_EQ(GRSTATE.VRIGHTDOT, 160);
  CIRC(150, 100, 20);
  const Dots dots = LitDots();
  ASSERT_FALSE(dots.empty());
  for (const Dot& d : dots) EXPECT_LE(d.first, 160);
  // The trace ends at (170, 100), outside: the pen is on the last dot
  // written and the current point there.
  const Dot pen = Pen();
  EXPECT_EQ(pen.first, 160);
  EXPECT_TRUE(dots.count(pen));
  REAL x, y;
  XYDOT(x, y);
  EXPECT_EQ(GRSTATE.CPX, x);
  EXPECT_EQ(GRSTATE.CPY, y);

  NOCLIP();
  CIRC(150, 100, 20);  // unclipped: the right half too
  EXPECT_TRUE(LitDots().count({170, 100}));
}

// The tracer worked independently: the set-up in long double with the
// stored quantities rounded to float, then the integer steps, giving the
// sequence of dot writes. The library must leave the dots of that sequence
// (each dot once in normal drawing, those written an odd number of times
// in inverting drawing), the pen on its last dot and the current point
// there.
struct RefArc {
  using LD = long double;
  std::vector<Dot> writes;
  bool ended = false;  // false: the tracer would go round for ever

  static int64_t RoundHalfAway(LD v) { return static_cast<int64_t>(v >= 0 ? v + 0.5L : v - 0.5L); }

  RefArc(const GrState& g, float x, float y, float r, float start, float end) {
    const int mx = g.MAXXDOT, my = g.MAXYDOT;
    const float A = static_cast<float>(LD(my) * LD{g.WXSPAN} * 1000.0L / (LD(mx) * LD{g.WYSPAN}));
    const float B = 1000.0f;
    const int64_t a = RoundHalfAway(A), b = RoundHalfAway(B);
    const int64_t R = RoundHalfAway(LD{r} * LD{g.XSCALE});
    const float factor = static_cast<float>(3.14159265358979323846 / 180.0);
    const LD s0 = LD{start} * LD{factor}, s1 = LD{end} * LD{factor};
    const int64_t X1 = RoundHalfAway(LD(R) * cosl(s0));
    const int64_t Y1 = RoundHalfAway(LD(R) * sinl(s0) * LD{A} / LD{B});
    const int64_t X2 = RoundHalfAway(LD(R) * cosl(s1));
    const int64_t Y2 = RoundHalfAway(LD(R) * sinl(s1) * LD{A} / LD{B});
    const int64_t cx = static_cast<int>((LD{x} - LD{g.WXMIN}) * LD{g.XSCALE} + LD{g.XDOTOFF});
    const int64_t cy = static_cast<int>((LD{y} - LD{g.WYMIN}) * LD{g.YSCALE} + LD{g.YDOTOFF});
    // Clipped at the viewport's dot edges, or else clamped by the driver,
    // which takes a dot as a signed word and puts it on the nearer edge.
    auto put = [&](int64_t c, int64_t rw) {
      if (g.CLIPON && (c < g.VLEFTDOT || c > g.VRIGHTDOT || rw < g.VBOTTOMDOT || rw > g.VTOPDOT))
        return;
      const auto clamp = [](int64_t v, int max) {
        const int16_t w = static_cast<int16_t>(v);
        return w < 0 ? 0 : w > max ? max : static_cast<int>(w);
      };
      writes.push_back({clamp(c, mx), clamp(rw, my)});
    };
    int64_t X = X1, Y = Y1;
    int64_t E = a * a * (X * X - R * R) + b * b * Y * Y;
    put(cx + X, cy + Y);
    for (int count = 1;; ++count) {
      const int64_t sx = Y >= 0 ? -1 : 1;
      const int64_t sy = Y >= 0 ? (X > 0 ? 1 : -1) : (X < 0 ? -1 : 1);
      const int64_t dx = (2 * sx * X + 1) * a * a, dy = (2 * sy * Y + 1) * b * b;
      const int64_t eh = E + dx, ev = E + dy, ed = E + dx + dy;
      bool col_step = std::llabs(eh) < std::llabs(ev), row_step = !col_step;
      int64_t chosen = col_step ? eh : ev;
      if (std::llabs(ed) <= std::llabs(chosen)) {
        col_step = row_step = true;
        chosen = ed;
      }
      if (col_step) X += sx;
      if (row_step) Y += sy;
      E = chosen;
      put(cx + X, cy + Y);
      if (std::llabs(X - X2) + std::llabs(Y - Y2) <= 1 && count > 1) {
        ended = true;
        break;
      }
      if (count > 4000000) break;  // by then every loop is drawn
    }
    if (X != X2 || Y != Y2) put(cx + X2, cy + Y2);
  }

  Dots Once() const { return Dots(writes.begin(), writes.end()); }
  Dots Odd() const {
    std::map<Dot, int> n;
    for (const Dot& d : writes) ++n[d];
    Dots odd;
    for (const auto& [d, k] : n)
      if (k % 2) odd.insert(d);
    return odd;
  }
};

struct ArcSetup {
  const char* what;
  int16_t type, mode;
  REAL wx1, wx2, wy1, wy2;  // window
  REAL vx1, vx2;            // viewport across (the default space)
  bool clip;
  REAL x, y, r, start, end;
};

const ArcSetup kArcSetups[] = {
    {"quarter", CgaDirect, 0, 0, 319, 0, 199, 0, 3999, false, 160, 100, 50, 0, 90},
    {"through the left", CgaDirect, 0, 0, 319, 0, 199, 0, 3999, false, 160, 100, 50, 170, 190},
    {"negative start", CgaDirect, 0, 0, 319, 0, 199, 0, 3999, false, 160, 100, 60, -45, 45},
    {"beyond a turn", CgaDirect, 0, 0, 319, 0, 199, 0, 3999, false, 160, 100, 40, 400, 30},
    {"large start error", CgaDirect, 0, 0, 319, 0, 199, 0, 3999, false, 160, 100, 90, 60, 120},
    {"odd fraction", CgaDirect, 0, 0, 319, 0, 199, 0, 3999, false, 160.4f, 99.6f, 33.7f, 12.3f,
     287.9f},
    {"default window ellipse", CgaDirect, 0, 0, 3999, 0, 2999, 0, 3999, false, 2000, 1500, 500,
     10, 250},
    // A = 62382.4: a beyond the int16 range; R = 1, 62 rows high
    {"flat window, tall ellipse", CgaDirect, 0, 0, 1000, 0, 10, 0, 3999, false, 500, 5, 3.2f, 0, 0},
    {"flat window, tall arc", CgaDirect, 0, 0, 1000, 0, 10, 0, 3999, true, 500, 5, 40, 80, 280},
    // a = 6, b = 1000: the path overshoots the ellipse by some 13800
    // columns before it turns; to 270 it ends after about 28000 steps, a
    // full circle never meets its end and is stopped once round its loop
    {"tall window, flat ellipse", CgaDirect, 0, 0, 10, 0, 1000, 0, 3999, true, 5, 500, 3, 0, 270},
    {"flat ellipse never ends", CgaDirect, 0, 0, 10, 0, 1000, 0, 3999, true, 5, 500, 3, 0, 0},
    {"flat ellipse unclipped", CgaDirect, 0, 0, 10, 0, 1000, 0, 3999, false, 5, 500, 3, 0, 0},
    {"mirrored across", CgaDirect, 0, 319, 0, 0, 199, 0, 3999, false, 160, 100, 50, 0, 0},
    {"mirrored upwards", CgaDirect, 0, 0, 319, 199, 0, 0, 3999, false, 160, 100, 50, 30, 200},
    {"negative radius", CgaDirect, 0, 0, 319, 0, 199, 0, 3999, false, 160, 100, -45, 0, 120},
    {"viewport clips", CgaDirect, 0, 0, 159.5f, 0, 199, 0, 2000, true, 150, 100, 20, 0, 0},
    {"tall dots", Z100, 1, -500, 500, -400, 400, 0, 3999, false, 0, 0, 300, 0, 359},
    {"wide screen", CgaDirect, 1, 0, 4000, 0, 4000, 0, 3999, true, 2000, 2000, 900, 80, 100},
};

TEST_F(GraphicsTest, ArcMatchesAnIndependentTrace) {
  for (const ArcSetup& c : kArcSetups) {
    Dots lit[2];
    Dot pen;
    REAL cpx = 0, cpy = 0;
    std::vector<Dot> want;
    bool ends = true;
    for (int inverting = 0; inverting < 2 && ends; ++inverting) {
      pc::Reset();
      DrvReset();
      GrReset();
      GRSTRT(c.type, c.mode, 0);
      VIEW(c.vx1, c.vx2, 0, 2999);
      WINDOW(c.wx1, c.wx2, c.wy1, c.wy2);
      if (!c.clip) NOCLIP();
      LINCLR(1);
      if (inverting) SETTOG();
      const RefArc ref(GRSTATE, c.x, c.y, c.r, c.start, c.end);
      want = ref.writes;
      ends = ref.ended;
      ARC(c.x, c.y, c.r, c.start, c.end);
      lit[inverting] = LitDots();
      // Without an end only the loop's dots are defined.
      EXPECT_EQ(lit[inverting], inverting ? ref.Odd() : ref.Once()) << c.what;
      pen = Pen();
      cpx = GRSTATE.CPX;
      cpy = GRSTATE.CPY;
    }
    ASSERT_FALSE(want.empty()) << c.what;
    if (!ends) continue;
    EXPECT_EQ(pen, want.back()) << c.what;
    // The current point: the pen's dot in world terms.
    const GrState& g = GRSTATE;
    const float dx = static_cast<float>(pen.first - g.VLEFTDOT);
    const float dy = static_cast<float>(pen.second - g.VBOTTOMDOT);
    EXPECT_EQ(cpx, static_cast<float>(static_cast<long double>(dx) / g.XSCALE + g.WXMIN)) << c.what;
    EXPECT_EQ(cpy, static_cast<float>(static_cast<long double>(dy) / g.YSCALE + g.WYMIN)) << c.what;
  }
}

}  // namespace

#endif
