#include "graphics/extmath.h"
#include "graphics/graphics.h"
#include "graphics/internal.h"

void VIEW(REAL x1, REAL x2, REAL y1, REAL y2) {
  const REAL xspan = ToReal(ToExt(x2) - ToExt(x1));
  const REAL yspan = ToReal(ToExt(y2) - ToExt(y1));
  // A viewport of no width or height would make the scales zero: keep the
  // previous one.
  if (!GrUsableSpan(xspan) || !GrUsableSpan(yspan)) return;
  GrState& g = GRSTATE;
  g.VXMIN = x1;
  g.VXMAX = x2;
  g.VXSPAN = xspan;
  g.VYMIN = y1;
  g.VYMAX = y2;
  g.VYSPAN = yspan;
  GrRecomputeMapping();
}
