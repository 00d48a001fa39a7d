#include "graphics/extmath.h"
#include "graphics/graphics.h"
#include "graphics/internal.h"

void WINDOW(REAL x1, REAL x2, REAL y1, REAL y2) {
  const REAL xspan = ToReal(ToExt(x2) - ToExt(x1));
  const REAL yspan = ToReal(ToExt(y2) - ToExt(y1));
  // A window of no width or height has no mapping: keep the previous one.
  if (!GrUsableSpan(xspan) || !GrUsableSpan(yspan)) return;
  GrState& g = GRSTATE;
  g.WXMIN = x1;
  g.WXMAX = x2;
  g.WXSPAN = xspan;
  g.WYMIN = y1;
  g.WYMAX = y2;
  g.WYSPAN = yspan;
  GrRecomputeMapping();
}
