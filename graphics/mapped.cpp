#include "graphics/graphics.h"
#include "graphics/internal.h"

GrPoint GrMapPoint(REAL x, REAL y) {
  const int16_t code = static_cast<int16_t>(GrOutCode(x, y));
  if (GRSTATE.CLIPON && code != 0) return GrPoint{x, y, 0, 0, code};
  return GrPoint{x, y, XTODOT(x), YTODOT(y), code};
}

bool GrPlotIsIdle(const GrPoint& p) {
  // A region code of 0 is exactly GrPointOutside's false.
  return GRSTATE.CLIPON && p.code != 0;
}

void GrPlotMapped(GrRun& run, const GrPoint& p) {
  GrState& g = GRSTATE;
  g.CPX = p.x;
  g.CPY = p.y;
  if (GrPlotIsIdle(p)) return;
  if (run.mode != g.TOGGLE) {
    DrvSetWriteMode(g.TOGGLE, 0);
    run.mode = g.TOGGLE;
  }
  DrvPlot(p.col, p.row);
  run.last = GrLast::kOther;
}
