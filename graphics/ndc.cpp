#include "graphics/extmath.h"
#include "graphics/graphics.h"
#include "graphics/internal.h"

void NDC(REAL x1, REAL x2, REAL y1, REAL y2) {
  const REAL xspan = ToReal(ToExt(x2) - ToExt(x1));
  const REAL yspan = ToReal(ToExt(y2) - ToExt(y1));
  // VIEW and WINDOW divide by these spans: a zero one is not taken.
  if (!GrUsableSpan(xspan) || !GrUsableSpan(yspan)) return;
  GrState& g = GRSTATE;
  g.NXMIN = x1;
  g.NXMAX = x2;
  g.NXSPAN = xspan;
  g.NYMIN = y1;
  g.NYMAX = y2;
  g.NYSPAN = yspan;
}
