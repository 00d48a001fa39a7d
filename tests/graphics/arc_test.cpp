// Circles and arcs: the ellipse tracer's path, its ends and the dot test.
#include <cmath>
#include <cstring>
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

// An ellipse whose path overshoots so far that it never meets its end
// point (one column per 6 in the window across, 1000 in height) still
// returns, once round its loop.
TEST_F(GraphicsTest, AnArcThatNeverMeetsItsEndStillReturns) {
  for (const bool clip : {true, false}) {
    pc::Reset();
    DrvReset();
    GrReset();
    GRSTRT(CgaDirect, 0, 0);
    WINDOW(0, 10, 0, 1000);
    if (!clip) NOCLIP();
    LINCLR(1);
    ARC(5, 500, 3, 0, 0);
    EXPECT_FALSE(LitDots().empty()) << (clip ? "clipped" : "unclipped");
  }
}

}  // namespace

#endif
