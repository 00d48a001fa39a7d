/*
 * Updates the current point before the clip test, so a clipped move still counts.
 */
#include "graphics/graphics.h"
#include "graphics/internal.h"

void MOVE(REAL x, REAL y) {
  FGVEC(x, y);
  const GrState& g = GRSTATE;
  if (g.CLIPON && GrPointOutside(g.CPX, g.CPY)) return;
  DrvMoveTo(XTODOT(g.CPX), YTODOT(g.CPY));
}
