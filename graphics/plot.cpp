/*
 * Moves the current point, then writes its dot in the mode set just before.
 */
#include "graphics/graphics.h"
#include "graphics/internal.h"

void PLOT(REAL x, REAL y) {
  FGVEC(x, y);
  const GrState& g = GRSTATE;
  if (g.CLIPON && GrPointOutside(g.CPX, g.CPY)) return;
  DrvSetWriteMode(g.TOGGLE, 0);
  DrvPlot(XTODOT(g.CPX), YTODOT(g.CPY));
}
