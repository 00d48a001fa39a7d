#pragma once
// The graphics library: drawing in world coordinates through the display
// driver. One operation per unit; all share GRSTATE (graphics/grstate.h).
// Two module sets from one source: the ORBVIEW set, and with
// TERRALOG_BOXMAP_DRIVER=1 the BOXMAP set.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "driver/driver.h"
#include "graphics/grstate.h"
#include "graphics/real.h"

// --- start and end of graphics ---
// DrvStart(type, mode, block), DEVTYPE := type, reset GRSTATE to defaults.
void GRINIT(int16_t type, int16_t mode, const StartParams* block);
// Checks type (0..2) and mode, sets the value word of a built-in start
// block (it stays set), then starts as GRINIT; a bad type/mode sets
// GRSTATUS to 1, 2, 47 or 52 and changes nothing else.
void GRSTRT(int16_t type, int16_t mode, int16_t value);
#if !TERRALOG_BOXMAP_DRIVER
// Opens one of six presets (adapter 0..2, variant 0..1) and remembers it;
// anything else is ignored without report.
void GOPEN(int16_t adapter, int16_t variant);
// Ends graphics with the close block of the preset GOPEN remembered.
void GCLOSE();
#endif
// DrvClose(DEVTYPE, block).
void GRDONE(const CloseParams* block);
// Ends graphics with a built-in close block chosen by DEVTYPE.
void GRSTOP();

// --- coordinate transforms ---
// Window := x1..x2 by y1..y2 (world units); mapping recomputed. A zero span
// keeps the previous mapping.
void WINDOW(REAL x1, REAL x2, REAL y1, REAL y2);
// Viewport := x1..x2 by y1..y2 (normalized device units); mapping
// recomputed. A zero span keeps the previous mapping.
void VIEW(REAL x1, REAL x2, REAL y1, REAL y2);
// Normalized device extents := x1..x2 by y1..y2; nothing recomputed.
void NDC(REAL x1, REAL x2, REAL y1, REAL y2);
// Dot column of world x; saturates at the int16 range.
int16_t XTODOT(REAL x);
// Dot row of world y (rows count upwards); saturates at the int16 range.
int16_t YTODOT(REAL y);

// --- clipping ---
void CLIP();    // CLIPON := true
void NOCLIP();  // CLIPON := false

// --- pen movement and vectors ---
// New current point: (x, y), or offsets from it when RELVEC is set.
void FGVEC(REAL x, REAL y);
// Current point := (x, y); device pen moved there unless clipped away.
void MOVE(REAL x, REAL y);
// Line from the current point to (x, y), clipped at the window when CLIPON;
// current point := (x, y).
void DRAW(REAL x, REAL y);
// Current point := (x, y); one dot there unless clipped away.
void PLOT(REAL x, REAL y);
// RELVEC := false.
void VECABS();
#if !TERRALOG_BOXMAP_DRIVER
// x, y := world coordinates of the device pen's dot.
void XYDOT(REAL& x, REAL& y);
#endif
#if TERRALOG_BOXMAP_DRIVER
// Built-in dash pattern n (0..17) for lines; another number leaves 59.
void DASHPT(int16_t n);
#endif

// --- map passes that map their points ahead (on other threads) ---
// A world point with its dots and its region code against the window.
struct GrPoint {
  REAL x, y;
  int16_t col, row;  // XTODOT(x), YTODOT(y); with clipping on, only when code is 0
  int16_t code;      // 1 above, 2 below, 4 right, 8 left; 0 inside
};
// (x, y) mapped. Reads only the window, the mapping and the clipping
// switch, so it may run on any thread while no operation changes them.
// With clipping on, a point outside the window gets no dots (0, 0): no
// call below uses them.
GrPoint GrMapPoint(REAL x, REAL y);
// What the last driver call of a run of mapped draws and plots left, so
// that a call that would change nothing after it can be left out.
enum class GrLast : unsigned char {
  kOther,      // anything else, or not known
  kLine,       // with clipping off, a line to the dot of the next draw's `from`
  kWriteMode,  // with clipping on, only a DRAW's write mode (its line clipped away whole)
};
// A run of mapped draws and plots, between which the only other driver
// calls are colour changes and pen moves (after a move, `last` must be set
// to kOther): what the last call left, and the write mode the run last
// set. A line or dot in that same mode needs no new write mode call, as the
// call that writes it leaves the status in its place; a line clipped away
// whole still makes the call, for the status it leaves.
struct GrRun {
  GrLast last = GrLast::kOther;
  int16_t mode = -1;  // none set yet
};
// PLOT(p.x, p.y) with absolute vectors for a point from GrMapPoint: the
// same state and picture as PLOT, the same driver calls but a write mode
// call the run makes needless. With `line_next`, the caller's next call of
// the run must be a GrDrawMapped that is not idle (after this plot none
// is): the plot then also makes that line's write mode call, in one driver
// call.
void GrPlotMapped(GrRun& run, const GrPoint& p, bool line_next = false);
// DRAW(to.x, to.y) with absolute vectors when the current point is
// (from.x, from.y), both from GrMapPoint: the same state and picture as
// DRAW, leaving out the driver calls that would change nothing.
void GrDrawMapped(GrRun& run, const GrPoint& from, const GrPoint& to);
// Runs of GrDrawMapped in one call, for passes that draw many short
// lines; `last` is the last line's `to`. The same state, driver calls and
// picture as the calls one by one.
// With clipping off, lines none of which is idle, the i-th to dots[i]
// (its `to`'s col and row); n at least 1.
void GrDrawMappedLines(GrRun& run, const DrvDot* dots, size_t n, const GrPoint& last);
// With clipping on, lines whose ends are all inside the window, the i-th
// from segs[i].from to segs[i].to (its ends' col and row); n at least 1.
void GrDrawMappedInside(GrRun& run, const DrvSegment* segs, size_t n, const GrPoint& last);
// With clipping off, GrPlotMapped of a point whose dot is `dot` and
// GrDrawMappedLines to dots[0 .. n - 1] but for the current point, which
// they leave as it is: for a caller that draws many in a row and sets the
// current point once after them (reading only the dots, not the points).
void GrPlotDot(GrRun& run, DrvDot dot, bool line_next = false);
void GrDrawDots(GrRun& run, const DrvDot* dots, size_t n);
// True when GrPlotMapped(p), or GrDrawMapped(from, to) after `last`, makes
// no driver call: it only moves the current point and leaves the run as
// it is. Reads only GRSTATE's switches, as GrMapPoint does.
inline bool GrPlotIsIdle(const GrPoint& p) {
  // A region code of 0 is exactly GrPointOutside's false.
  return GRSTATE.CLIPON && p.code != 0;
}
inline bool GrDrawIsIdle(const GrPoint& from, const GrPoint& to, GrLast last) {
  // A line to the dot the pen is on after a line to it writes nothing and
  // leaves the driver as it was; so does a second write mode alone.
  if (!GRSTATE.CLIPON) return last == GrLast::kLine && to.col == from.col && to.row == from.row;
  return last == GrLast::kWriteMode && (from.code & to.code) != 0;
}
// What GrDrawMapped(from, to) leaves in `last` when it is not idle.
inline GrLast GrDrawLeaves(const GrPoint& from, const GrPoint& to) {
  if (!GRSTATE.CLIPON) return GrLast::kLine;
  return (from.code & to.code) != 0 ? GrLast::kWriteMode : GrLast::kOther;
}

// A run of GrDrawMapped with clipping off, gathered for one
// GrDrawMappedLines: Begin(run), then Add(from, to) for each draw in turn
// while the run is not Full, then Draw(run), which leaves the same state,
// driver calls and picture as the draws one by one (a draw that would be
// idle adds no line). The points given to Add must stay until Draw.
class GrLineRun {
 public:
  static constexpr size_t kMost = 1024;

  void Begin(const GrRun& run) {
    n_ = 0;
    last_ = run.last;
  }
  bool Full() const { return n_ == kMost; }
  void Add(const GrPoint& from, const GrPoint& to) {
    from_ = &from;
    to_ = &to;
    if (GrDrawIsIdle(from, to, last_)) return;
    dots_[n_++] = DrvDot{to.col, to.row};
    last_ = GrLast::kLine;
  }
  // After at least one Add.
  void Draw(GrRun& run) const {
    if (n_ != 0) {
      GrDrawMappedLines(run, dots_.get(), n_, *to_);
    } else {
      GrDrawMapped(run, *from_, *to_);  // idle: the current point only
    }
  }

 private:
  std::unique_ptr<DrvDot[]> dots_{new DrvDot[kMost]};
  size_t n_ = 0;
  GrLast last_ = GrLast::kOther;
  const GrPoint* from_ = nullptr;
  const GrPoint* to_ = nullptr;
};

// GrMapPoint for points with whole-number coordinates (map minutes), by
// table: the dots of every whole number inside the window are worked out
// once with XTODOT and YTODOT, so a point inside costs two loads; any other
// point goes through GrMapPoint. Fill before a pass, on the thread that set
// the window; then Map is safe on any thread until the next Fill.
class GrDotTable {
 public:
  // For the current window and mapping; kept as it is when it was last
  // filled for the same ones.
  void Fill();
  // Exactly GrMapPoint(x, y).
  GrPoint Map(int16_t x, int16_t y) const {
    const auto ix = static_cast<uint32_t>(int32_t{x} - x_.lo);
    const auto iy = static_cast<uint32_t>(int32_t{y} - y_.lo);
    const REAL rx = static_cast<REAL>(x), ry = static_cast<REAL>(y);
    if (ix < x_.n && iy < y_.n) return GrPoint{rx, ry, x_.dots[ix], y_.dots[iy], 0};
    // GrOutCode, inline: a point clipped away needs no dots.
    const int above = ry > y_.max, right = rx > x_.max;
    const int code = above | (!above & (ry < y_.min)) << 1 | right << 2 | (!right & (rx < x_.min)) << 3;
    if (clip_ && code != 0) return GrPoint{rx, ry, 0, 0, static_cast<int16_t>(code)};
    return GrMapPoint(rx, ry);
  }

 private:
  // The whole numbers lo .. lo + n - 1, all inside the window's bounds on
  // one axis, and their dots.
  struct Axis {
    int32_t lo = 0;
    uint32_t n = 0;
    REAL min = 0, max = 0;  // the window's bounds
    std::vector<int16_t> dots;
    uint32_t key[4] = {};  // the bits of the bounds and mapping filled for
    bool filled = false;
    void Fill(REAL min, REAL max, REAL scale, REAL offset, int16_t (*dot)(REAL));
  };
  Axis x_, y_;
  bool clip_ = false;  // CLIPON
};

// --- colours and toggles ---
// DrvSetColor(colour).
void LINCLR(int16_t colour);
#if TERRALOG_BOXMAP_DRIVER
// DrvSetBackground(colour).
void BKGCLR(int16_t colour);
#endif
#if !TERRALOG_BOXMAP_DRIVER
// TOGGLE := 3: inverting drawing from the next operation on.
void SETTOG();
#endif
// TOGGLE := 0: normal drawing from the next operation on.
void CLRTOG();

#if !TERRALOG_BOXMAP_DRIVER
// --- graphic text ---
// Writes `length` characters at the device pen (size 1..8, angle 0, 90, 180
// or 270); the current point becomes the world position of the pen after.
void TYPET(int16_t size, int16_t angle, int16_t length, const char* text);

// --- circles and arcs ---
// Arc about (x, y), radius r in world units of x, counterclockwise from
// angle `start` to `end` degrees, traced dot by dot; current point := last
// dot written.
void ARC(REAL x, REAL y, REAL r, REAL start, REAL end);
// Full circle: ARC(x, y, r, 0, 0).
void CIRC(REAL x, REAL y, REAL r);
#endif
