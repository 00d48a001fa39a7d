#include <utility>

#include "graphics/extmath.h"
#include "graphics/graphics.h"
#include "graphics/internal.h"

namespace {

// Cohen-Sutherland: cuts the segment P0-P1 at the window. On acceptance
// the (possibly exchanged and cut) ends are left in the four coordinates.
// False when nothing of it is visible, and also when an edge intersection
// would divide by zero (only a reversed window allows that) or the cuts do
// not settle. c0 and c1 are the ends' region codes.
bool ClipSegment(REAL& x0, REAL& y0, REAL& x1, REAL& y1, int c0, int c1) {
  const GrState& g = GRSTATE;
  // With a proper window every end is cut at most twice.
  for (int round = 0; round < 16; ++round) {
    if ((c0 & c1) != 0) return false;
    if (c0 == 0 && c1 == 0) return true;
    if (c0 == 0) {
      std::swap(x0, x1);
      std::swap(y0, y1);
      std::swap(c0, c1);
    }
    if (c0 & 3) {
      const REAL edge = (c0 & 1) ? g.WYMAX : g.WYMIN;
      const EXT dy = ToExt(y1) - ToExt(y0);
      if (dy == EXT(0)) return false;
      x0 = ToReal(ToExt(x0) + ((ToExt(x1) - ToExt(x0)) * (ToExt(edge) - ToExt(y0))) / dy);
      y0 = edge;
      c0 = x0 > g.WXMAX ? 4 : (x0 < g.WXMIN ? 8 : 0);
    } else {
      const REAL edge = (c0 & 4) ? g.WXMAX : g.WXMIN;
      const EXT dx = ToExt(x1) - ToExt(x0);
      if (dx == EXT(0)) return false;
      y0 = ToReal(ToExt(y0) + ((ToExt(y1) - ToExt(y0)) * (ToExt(edge) - ToExt(x0))) / dx);
      x0 = edge;
      c0 = y0 > g.WYMAX ? 1 : (y0 < g.WYMIN ? 2 : 0);
    }
  }
  return false;
}

// The clipped line from (x0, y0) to (x1, y1), whose region codes are c0
// and c1, once the write mode is set.
void ClippedLine(REAL x0, REAL y0, REAL x1, REAL y1, int c0, int c1) {
  if (!ClipSegment(x0, y0, x1, y1, c0, c1)) return;
  DrvPlot(XTODOT(x0), YTODOT(y0));
  DrvLineTo(XTODOT(x1), YTODOT(y1));
}

}  // namespace

void DRAW(REAL x, REAL y) {
  GrState& g = GRSTATE;
  DrvSetWriteMode(static_cast<int16_t>(g.TOGGLE + 1), 0);
  if (g.CLIPON) {
    const REAL x0 = g.CPX, y0 = g.CPY;
    FGVEC(x, y);
    const int c0 = GrOutCode(x0, y0), c1 = GrOutCode(g.CPX, g.CPY);
    if ((c0 & c1) != 0) return;  // wholly on the far side of one edge
    ClippedLine(x0, y0, g.CPX, g.CPY, c0, c1);
  } else {
    FGVEC(x, y);
    DrvLineTo(XTODOT(g.CPX), YTODOT(g.CPY));
  }
}

namespace {

// The write mode call of a run's lines, unless the run holds their mode.
void HoldLineMode(GrRun& run) {
  const auto mode = static_cast<int16_t>(GRSTATE.TOGGLE + 1);
  if (run.mode != mode) {
    DrvSetWriteMode(mode, 0);
    run.mode = mode;
  }
}

}  // namespace

void GrDrawMapped(GrRun& run, const GrPoint& from, const GrPoint& to) {
  GrState& g = GRSTATE;
  g.CPX = to.x;
  g.CPY = to.y;
  if (GrDrawIsIdle(from, to, run.last)) return;
  if (!g.CLIPON) {
    HoldLineMode(run);
    DrvLineTo(to.col, to.row);
    run.last = GrLast::kLine;
    return;
  }
  if ((from.code | to.code) == 0) {
    // Both ends inside: accepted as they are.
    HoldLineMode(run);
    DrvPlot(from.col, from.row);
    DrvLineTo(to.col, to.row);
    run.last = GrLast::kOther;
    return;
  }
  // Rejected, or cut at the window (which may still find nothing to
  // draw): the write mode call is made, for the status it leaves.
  const auto mode = static_cast<int16_t>(g.TOGGLE + 1);
  DrvSetWriteMode(mode, 0);
  run.mode = mode;
  if ((from.code & to.code) != 0) {
    run.last = GrLast::kWriteMode;
    return;
  }
  ClippedLine(from.x, from.y, to.x, to.y, from.code, to.code);
  run.last = GrLast::kOther;
}

void GrDrawMappedLines(GrRun& run, const DrvDot* dots, size_t n, const GrPoint& last) {
  GRSTATE.CPX = last.x;
  GRSTATE.CPY = last.y;
  GrDrawDots(run, dots, n);
}

void GrDrawDots(GrRun& run, const DrvDot* dots, size_t n) {
  HoldLineMode(run);
  DrvLinesTo(dots, n);
  run.last = GrLast::kLine;
}

void GrDrawMappedInside(GrRun& run, const DrvSegment* segs, size_t n, const GrPoint& last) {
  GRSTATE.CPX = last.x;
  GRSTATE.CPY = last.y;
  HoldLineMode(run);
  DrvPlotLinesTo(segs, n);
  run.last = GrLast::kOther;
}
