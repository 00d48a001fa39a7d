/*
 * Resets GRSTATE to one 0 to 3999 by 0 to 2999 range shared by NDC, viewport and window, with
 * clipping on, the toggle cleared and the position at the window minimum.
 */
#include "driver/driver.h"
#include "graphics/extmath.h"
#include "graphics/graphics.h"
#include "graphics/internal.h"

void GrDefaults() {
  GrState& g = GRSTATE;
  DrvExtent(g.MAXXDOT, g.MAXYDOT);
  g.NXMIN = 0.0f;
  g.NXMAX = 3999.0f;
  g.NYMIN = 0.0f;
  g.NYMAX = 2999.0f;
  g.VXMIN = g.NXMIN;
  g.VXMAX = g.NXMAX;
  g.VYMIN = g.NYMIN;
  g.VYMAX = g.NYMAX;
  g.WXMIN = g.VXMIN;
  g.WXMAX = g.VXMAX;
  g.WYMIN = g.VYMIN;
  g.WYMAX = g.VYMAX;
  // VIEW divides by the window spans, so they are stored first.
  g.WXSPAN = ToReal(ToExt(g.WXMAX) - ToExt(g.WXMIN));
  g.WYSPAN = ToReal(ToExt(g.WYMAX) - ToExt(g.WYMIN));
  NDC(g.NXMIN, g.NXMAX, g.NYMIN, g.NYMAX);
  VIEW(g.VXMIN, g.VXMAX, g.VYMIN, g.VYMAX);
  WINDOW(g.WXMIN, g.WXMAX, g.WYMIN, g.WYMAX);
  // Absolute coordinates: with RELVEC set, FGVEC would add its arguments to CPX and CPY.
  g.RELVEC = false;
  CLIP();
  CLRTOG();
  MOVE(g.WXMIN, g.WYMIN);
}
