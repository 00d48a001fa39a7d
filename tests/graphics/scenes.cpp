// Runs a fixed set of drawing sequences and prints, per sequence, a hash of
// everything on the screens and every field of GRSTATE. Built against the
// coprocessor and the software floating-point library; the two outputs
// must be identical.
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "driver/driver.h"
#include "graphics/graphics.h"
#include "pc/pc.h"

namespace {

// Integer generator, so both builds get the same arguments.
uint32_t rng_state = 12345;
// The state wraps modulo 2^32, and the low bits of such a generator repeat after a few steps, so
// they are shifted out: callers take remainders as small as % 2. Results are 0 to 2^24 - 1.
uint32_t Next() {
  rng_state = rng_state * 1664525u + 1013904223u;
  return rng_state >> 8;
}
// A REAL in [lo, hi) with an awkward fraction.
REAL Any(int lo, int hi) {
  // hi must be greater than lo, or the remainder below divides by zero. Each call takes two
  // numbers from Next, the whole part first.
  const uint32_t span = static_cast<uint32_t>(hi - lo);
  const int whole = lo + static_cast<int>(Next() % span);
  return static_cast<REAL>(whole) + static_cast<REAL>(Next() % 1000) / 997.0f;
}

// Xors in each byte, then multiplies modulo 2^64, so byte order counts. Passing the last result
// back as h chains several blocks into one hash.
uint64_t Fnv(uint64_t h, const void* p, size_t n) {
  const auto* b = static_cast<const uint8_t*>(p);
  for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
  return h;
}

void Dump(const char* name) {
  uint64_t h = Fnv(1469598103934665603ull, pc::Memory(), pc::kMemSize);
  for (uint16_t row = 0; row < 350; ++row)
    for (uint16_t col = 0; col < 640; ++col) {
      const uint8_t d = pc::BiosReadDot(0, col, row);
      h = Fnv(h, &d, 1);
    }
  const GrState& g = GRSTATE;
  const REAL reals[] = {g.WXMIN, g.WXMAX, g.WXSPAN, g.XSCALE, g.WYMIN, g.WYMAX, g.WYSPAN,
                        g.YSCALE, g.NXMIN, g.NXMAX, g.NXSPAN, g.NYMIN, g.NYMAX, g.NYSPAN,
                        g.VXMIN, g.VXMAX, g.VXSPAN, g.VYMIN, g.VYMAX, g.VYSPAN, g.XDOTOFF,
                        g.XDOTEND, g.YDOTOFF, g.YDOTEND, g.CPX, g.CPY};
  std::printf("%s: screens %016" PRIx64 "\n ", name, h);
  // Bit patterns rather than decimals, so a difference in the last bit, or between 0 and -0,
  // shows.
  for (REAL r : reals) {
    uint32_t b;
    std::memcpy(&b, &r, 4);
    std::printf(" %08" PRIx32, b);
  }
  std::printf("\n  dots %d %d %d %d max %d %d status %d clip %d tog %d\n", g.VLEFTDOT, g.VRIGHTDOT,
              g.VBOTTOMDOT, g.VTOPDOT, g.MAXXDOT, g.MAXYDOT, g.GRSTATUS, g.CLIPON, g.TOGGLE);
}

// rng_state is not reset: a scene's arguments depend on how many numbers the earlier ones took, so
// one more call to Next changes every later scene.
void Fresh() {
  pc::Reset();
  DrvReset();
  GrReset();
}

// Polylines with breaks, through a window with awkward bounds.
void Polylines(int count, bool clip) {
  // Nothing here turns clipping on; with clip true the setting left by the caller holds, which is
  // on after a start.
  if (!clip) NOCLIP();
  for (int i = 0; i < count; ++i) {
    const REAL x = Any(-300, 1300), y = Any(-300, 1100);
    // About one point in nine breaks the line. The second number is drawn only at a break.
    if (Next() % 9 == 0) {
      if (Next() % 2) {
        MOVE(x, y);
      } else {
        PLOT(x, y);
      }
    } else {
      DRAW(x, y);
    }
  }
}

void Run() {
  const int16_t bios16[] = {15, 0, 640, 350, 1, 1};

  Fresh();
  GRSTRT(CgaDirect, 0, 0);
  WINDOW(-13.7f, 1012.3f, -7.1f, 777.7f);
  Polylines(1500, true);
  Dump("cga clipped polylines");

  Fresh();
  GRSTRT(CgaDirect, 1, 0);
  WINDOW(-13.7f, 1012.3f, -7.1f, 777.7f);
  Polylines(1500, false);
  Dump("cga mode 1 unclipped polylines");

  Fresh();
  GRSTRT(Z100, 1, 0);
  NDC(0, 1000, 0, 1000);
  VIEW(123.4f, 876.5f, 250, 1000);
  // Runs from 333.3 down to 111. A reversed window draws nothing with clipping on, hence the
  // unclipped polylines.
  WINDOW(1000.0f / 3.0f, 777.0f / 7.0f, -50.5f, 1050.25f);  // reversed x
  LINCLR(5);
  Polylines(1500, false);
  Dump("z100 viewport, reversed window");

  Fresh();
  GRINIT(BiosVideo, 16, bios16);
  NDC(0, 1000, 0, 1000);
  VIEW(0, 1000, 250, 1000);
  WINDOW(-180.0f * 60, 180.0f * 60, -90.0f * 60, 90.0f * 60);
  for (int i = 0; i < 3000; ++i) {
    const REAL x = Any(-11000, 11000), y = Any(-5600, 5600);
    // Starts a new line at i = 0, 40, 80 and so on: 75 lines, each a PLOT and 39 DRAWs.
    if (i % 40 == 0) {
      PLOT(x, y);
    } else {
      DRAW(x, y);
    }
  }
  Dump("bios world in minutes");

  Fresh();
  GRSTRT(Ids440, 0, 0);
  WINDOW(-3000.0f, 3000.0f, -2000.0f, 2000.0f);
  for (int i = 0; i < 400; ++i) {
    const REAL x = Any(-3100, 3100), y = Any(-2100, 2100);
    // With clipping on, a MOVE outside the window would leave the device pen behind, so clipping
    // is off for the MOVE and back on for the DRAW.
    NOCLIP();
    MOVE(x, y);
    CLIP();
    DRAW(Any(-3100, 3100), Any(-2100, 2100));
  }
  Dump("ids440 pen exchange");

  // Relative steps whose sums fall halfway between two REALs: the
  // rounding of each stored current point decides where the pen goes.
  Fresh();
  GRSTRT(CgaDirect, 0, 0);
  WINDOW(0, 64, 0, 40);
  NOCLIP();
  GRSTATE.RELVEC = true;
  MOVE(1.0f, 1.0f);
  for (int i = 0; i < 4000; ++i) {
    // Between 1 and 2 REALs lie 2^-23 apart, so 1 + 1/2^24 is a tie between 1 and the next REAL.
    const REAL tiny = static_cast<REAL>(1 + 2 * (Next() % 4)) / 16777216.0f;  // odd / 2^24
    // The cast to int comes before the subtraction, which would wrap in unsigned arithmetic. The
    // range is -4 to 3.875.
    const REAL big = static_cast<REAL>(static_cast<int>(Next() % 64) - 32) / 8.0f;
    FGVEC(i % 2 ? tiny : -tiny, tiny);
    DRAW(big * 1.5f, (i % 3 == 0) ? -big : big);
    if (GRSTATE.CPX < 0 || GRSTATE.CPX > 64) GRSTATE.CPX = 32;
    if (GRSTATE.CPY < 0 || GRSTATE.CPY > 40) GRSTATE.CPY = 20;
  }
  GRSTATE.RELVEC = false;
  Dump("relative steps rounding at ties");

#if TERRALOG_BOXMAP_DRIVER
  Fresh();
  GRSTRT(CgaDirect, 0, 0);
  WINDOW(-120.5f * 60, -60.25f * 60, 20.0f * 60, 55.5f * 60);
  // 17 is the last pattern DASHPT accepts; 18 sets an error status.
  for (int16_t p = 0; p < 18; ++p) {
    DASHPT(p);
    Polylines(60, true);
  }
  BKGCLR(2);
  Dump("boxmap dash patterns");
#else
  Fresh();
  GOPEN(0, 1);
  DrvUseBuiltinFont();
  WINDOW(-4000.0f, 4000.0f, -3000.0f, 3000.0f);
  NOCLIP();
  for (int i = 0; i < 60; ++i) {
    LINCLR(static_cast<int16_t>(1 + i % 3));
    const REAL cx = Any(-3000, 3000), cy = Any(-2000, 2000), r = Any(1, 1500);
    if (i % 3 == 0) {
      CIRC(cx, cy, r);
    } else {
      ARC(cx, cy, r, Any(-400, 400), Any(-400, 400));
    }
    if (i % 10 == 0) CLIP();
  }
  SETTOG();
  MOVE(-3500, 2500);
  TYPET(2, 0, 9, "Terra 123");
  DRAW(Any(-4000, 4000), Any(-3000, 3000));
  REAL x = 0, y = 0;
  XYDOT(x, y);
  // Plotting the point XYDOT gave back brings its result into the dump.
  PLOT(x, y);
  Dump("orbview arcs and text");

  Fresh();
  GOPEN(2, 0);
  // ORBVIEW's set-up: a window in nautical miles that makes square steps.
  WINDOW(-4321.5f, 4321.5f, -4321.5f * 239.0f / 639.0f, 4321.5f * 239.0f / 639.0f);
  for (int i = 0; i < 200; ++i) {
    const REAL a = Any(-360, 360);
    MOVE(0, 0);
    DRAW(4000.0f * static_cast<REAL>(i % 7) / 7.0f, a);
    ARC(Any(-2000, 2000), Any(-1000, 1000), Any(10, 800), a, Any(-360, 360));
  }
  Dump("orbview z100 square steps");
#endif
}

}  // namespace

// The exit status is 0 whatever was drawn; only comparing the printed text of two builds with the
// same driver set shows a difference.
int main() {
  Run();
  return 0;
}
