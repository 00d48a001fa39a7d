#include "graphics/extmath.h"
#include "graphics/graphics.h"
#include "orbview/orbview.h"

namespace {

// Whole degrees to radians, as a REAL.
REAL Radians(int degrees) {
  return ToReal(ToExt(degrees) * ToExt(PROJ.degfactor));
}

void PlotIfVisible(int lat_degrees, int lon_degrees) {
  PROJECT(Radians(lat_degrees), Radians(lon_degrees));
  if (PROJ.visible) PLOT(PROJ.u, PROJ.v);
}

}  // namespace

void DRAWGLOBE() {
  LINCLR(3);
  CIRC(0.0f, 0.0f, PROJ.r);
  for (int i = -5; i <= 5; ++i) {      // parallels every 15 degrees
    for (int j = 0; j <= 120; ++j) PlotIfVisible(15 * i, 3 * j);
  }
  for (int i = 0; i <= 23; ++i) {      // meridians every 15 degrees
    for (int j = -29; j <= 29; ++j) PlotIfVisible(3 * j, 15 * i);
  }
}
