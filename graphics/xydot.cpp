#include "graphics/extmath.h"
#include "graphics/graphics.h"

namespace {

// (dot - edge) / scale + origin, with the difference stored as a REAL
// first; a zero scale (a display one dot wide or high) gives the origin.
REAL DotToWorld(int16_t dot, int16_t edge, REAL scale, REAL origin) {
  const int32_t diff = int32_t{dot} - int32_t{edge};
  REAL v = ToReal(ToExt(diff));
  if (scale == 0.0f) return origin;
  return ToReal(ToExt(v) / ToExt(scale) + ToExt(origin));
}

}  // namespace

void XYDOT(REAL& x, REAL& y) {
  int16_t column = 0, row = 0;
  DrvWhere(column, row);
  const GrState& g = GRSTATE;
  x = DotToWorld(column, g.VLEFTDOT, g.XSCALE, g.WXMIN);
  y = DotToWorld(row, g.VBOTTOMDOT, g.YSCALE, g.WYMIN);
}
