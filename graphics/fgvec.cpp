/*
 * Updates the current position; with RELVEC set the arguments are offsets, so CPX 100 and x 5 give
 * 105.
 */
#include "graphics/extmath.h"
#include "graphics/graphics.h"

void FGVEC(REAL x, REAL y) {
  GrState& g = GRSTATE;
  if (g.RELVEC) {
    g.CPX = ToReal(ToExt(x) + ToExt(g.CPX));
    g.CPY = ToReal(ToExt(y) + ToExt(g.CPY));
  } else {
    g.CPX = x;
    g.CPY = y;
  }
}
