#include "graphics/graphics.h"
#include "graphics/internal.h"

GrPoint GrMapPoint(REAL x, REAL y) {
  return GrPoint{x, y, XTODOT(x), YTODOT(y), static_cast<int16_t>(GrOutCode(x, y))};
}

void GrPlotMapped(const GrPoint& p) {
  GrState& g = GRSTATE;
  g.CPX = p.x;
  g.CPY = p.y;
  // A region code of 0 is exactly GrPointOutside's false.
  if (g.CLIPON && p.code != 0) return;
  DrvSetWriteMode(g.TOGGLE, 0);
  DrvPlot(p.col, p.row);
}
