#include "graphics/graphics.h"
#include "graphics/internal.h"

GrPoint GrMapPoint(REAL x, REAL y) {
  return GrPoint{x, y, XTODOT(x), YTODOT(y), static_cast<int16_t>(GrOutCode(x, y))};
}

bool GrPlotIsIdle(const GrPoint& p) {
  // A region code of 0 is exactly GrPointOutside's false.
  return GRSTATE.CLIPON && p.code != 0;
}

GrLast GrPlotMapped(const GrPoint& p, GrLast last) {
  GrState& g = GRSTATE;
  g.CPX = p.x;
  g.CPY = p.y;
  if (GrPlotIsIdle(p)) return last;
  DrvSetWriteMode(g.TOGGLE, 0);
  DrvPlot(p.col, p.row);
  return GrLast::kOther;
}
