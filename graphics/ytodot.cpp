/*
 * Subtracts WYMIN, scales by YSCALE, adds YDOTOFF, and truncates last.
 */
#include "graphics/extmath.h"
#include "graphics/graphics.h"

int16_t YTODOT(REAL y) {
  const GrState& g = GRSTATE;
  return TruncToInt16((ToExt(y) - ToExt(g.WYMIN)) * ToExt(g.YSCALE) + ToExt(g.YDOTOFF));
}
