#include "graphics/internal.h"

int GrOutCode(REAL x, REAL y) {
  const GrState& g = GRSTATE;
  // Without branches, which map data would mispredict at every crossing;
  // above wins over below and right over left (only a reversed window
  // has both).
  const int above = y > g.WYMAX;
  const int below = (y < g.WYMIN) & (above ^ 1);
  const int right = x > g.WXMAX;
  const int left = (x < g.WXMIN) & (right ^ 1);
  return above | (below << 1) | (right << 2) | (left << 3);
}

bool GrPointOutside(REAL x, REAL y) {
  const GrState& g = GRSTATE;
  return g.WXMIN > x || x > g.WXMAX || g.WYMIN > y || y > g.WYMAX;
}
