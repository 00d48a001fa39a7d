/*
 * Turns the window, viewport and normalized device rectangles into a scale and an offset per axis,
 * which later map world points to dots.
 */
#include <cmath>

#include "graphics/extmath.h"
#include "graphics/internal.h"

// A negative span passes, so reversed bounds give a mirrored mapping.
bool GrUsableSpan(REAL span) { return std::isfinite(span) && span != 0.0f; }

void GrRecomputeMapping() {
  GrState& g = GRSTATE;
  // Only before the first start can a divisor be zero; the mapping then
  // stays as it is.
  if (!GrUsableSpan(g.NXSPAN) || !GrUsableSpan(g.NYSPAN) || !GrUsableSpan(g.WXSPAN) ||
      !GrUsableSpan(g.WYSPAN)) {
    return;
  }
  const EXT maxx = ToExt(int32_t{g.MAXXDOT});
  const EXT maxy = ToExt(int32_t{g.MAXYDOT});
  const EXT half = EXT(0.5);
  // With MAXXDOT 639, a viewport half the device width and a window span of 100, this is 0.5 * 639
  // / 100 = 3.195.
  g.XSCALE = ToReal(((ToExt(g.VXSPAN) / ToExt(g.NXSPAN)) * maxx) / ToExt(g.WXSPAN));
  g.YSCALE = ToReal(((ToExt(g.VYSPAN) / ToExt(g.NYSPAN)) * maxy) / ToExt(g.WYSPAN));
  // The added half makes later truncation round to the nearest dot: 159.75 becomes 160.25, hence
  // column 160.
  g.XDOTOFF = ToReal(((ToExt(g.VXMIN) - ToExt(g.NXMIN)) / ToExt(g.NXSPAN)) * maxx + half);
  g.VLEFTDOT = TruncToInt16(g.XDOTOFF);
  g.XDOTEND = ToReal(((ToExt(g.VXMAX) - ToExt(g.NXMIN)) / ToExt(g.NXSPAN)) * maxx + half);
  g.VRIGHTDOT = TruncToInt16(g.XDOTEND);
  g.YDOTOFF = ToReal(((ToExt(g.VYMIN) - ToExt(g.NYMIN)) / ToExt(g.NYSPAN)) * maxy + half);
  g.VBOTTOMDOT = TruncToInt16(g.YDOTOFF);
  g.YDOTEND = ToReal(((ToExt(g.VYMAX) - ToExt(g.NYMIN)) / ToExt(g.NYSPAN)) * maxy + half);
  g.VTOPDOT = TruncToInt16(g.YDOTEND);
}
