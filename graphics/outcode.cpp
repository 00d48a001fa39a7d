/*
 * Classifies points against the window; a NaN coordinate fails every comparison and so counts as
 * inside.
 */
#include "graphics/internal.h"

int GrOutCode(REAL x, REAL y) {
  const GrState& g = GRSTATE;
  int code = 0;
  if (y > g.WYMAX) {
    code = 1;
  } else if (y < g.WYMIN) {
    code = 2;
  }
  // The axes combine: above and right gives 1 | 4 = 5.
  if (x > g.WXMAX) {
    code |= 4;
  } else if (x < g.WXMIN) {
    code |= 8;
  }
  return code;
}

bool GrPointOutside(REAL x, REAL y) {
  const GrState& g = GRSTATE;
  return g.WXMIN > x || x > g.WXMAX || g.WYMIN > y || y > g.WYMAX;
}
