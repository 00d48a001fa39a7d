/*
 * Subtracts WXMIN, scales by XSCALE, adds XDOTOFF, and truncates last.
 */
#include "graphics/extmath.h"
#include "graphics/graphics.h"

int16_t XTODOT(REAL x) {
  const GrState& g = GRSTATE;
  return TruncToInt16((ToExt(x) - ToExt(g.WXMIN)) * ToExt(g.XSCALE) + ToExt(g.XDOTOFF));
}
