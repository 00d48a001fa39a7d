#include <cstdint>

#include "driver/driver.h"
#include "graphics/extmath.h"
#include "orbview/orbview.h"

ProjState PROJ;

namespace {

// The earth is a sphere of radius R nautical miles; the satellite is at
// altitude H, at R + H from the centre. Its distance to the horizon, the
// length of the tangent from it to the sphere, is
//   D = sqrt((R + H)^2 - R^2), computed as sqrt((2R + H) H);
// the horizon, a small circle of angular radius c with cos c = R / (R + H),
// projects onto the rim of radius
//   r = R sin c, computed as R sqrt((R + H)^2 - R^2) / (R + H).
// The constants are whole numbers, made EXT where they are used.
constexpr int32_t kEarthRadius = 3432;                             // R
constexpr int32_t kEarthDiameter = 2 * kEarthRadius;               // 2R = 6864
constexpr int32_t kEarthRadiusSquared = kEarthRadius * kEarthRadius;  // R^2 = 11778624

}  // namespace

void PROJSETUP() {
  ProjState& p = PROJ;
  // Pi as the program has always written it, to eight decimals: a double
  // literal made EXT. Nine significant digits are more than a REAL holds,
  // so the degree factor and the minute factor round to the same REALs that
  // pi to full precision gives; the literal is kept as the constant of the
  // program's own arithmetic, so the steps read as written.
  p.degfactor = ToReal(EXT(3.14159265) / ToExt(180));
  p.minfactor = ToReal(ToExt(p.degfactor) / ToExt(60));
  p.phi0 = ToReal(ToExt(p.phi0) * ToExt(p.degfactor));
  p.lam0 = ToReal(ToExt(p.lam0) * ToExt(p.degfactor));

  const EXT h = ToExt(p.H);
  const EXT rh = ToExt(kEarthRadius) + h;  // R + H
  p.D = ToReal(ExtSqrt((ToExt(kEarthDiameter) + h) * h));
  p.r = ToReal(ToExt(kEarthRadius) * ExtSqrt(rh * rh - ToExt(kEarthRadiusSquared)) / rh);

  int16_t xd = 0, yd = 0;
  DrvExtent(xd, yd);
  p.a = ToReal(ToExt(xd) / ToExt(yd));

  p.left = ToReal(-(ToExt(p.r) * ToExt(p.a)));
  p.right = ToReal(ToExt(p.r) * ToExt(p.a));
  p.bottom = -p.r;
  p.top = p.r;

  p.sinphi0 = ToReal(ExtSin(ToExt(p.phi0)));
  p.cosphi0 = ToReal(ExtCos(ToExt(p.phi0)));
  p.sinlam0 = ToReal(ExtSin(ToExt(p.lam0)));
  p.coslam0 = ToReal(ExtCos(ToExt(p.lam0)));

  p.A = ToReal(ToExt(p.sinphi0) * ToExt(p.sinlam0));
  p.B = ToReal(ToExt(p.sinphi0) * ToExt(p.coslam0));

  p.Xs = ToReal(rh * ToExt(p.cosphi0) * ToExt(p.sinlam0));
  p.Ys = ToReal(rh * ToExt(p.cosphi0) * ToExt(p.coslam0));
  p.Zs = ToReal(rh * ToExt(p.sinphi0));
}
