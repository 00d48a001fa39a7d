#include "driver/driver.h"
#include "graphics/extmath.h"
#include "orbview/orbview.h"

ProjState PROJ;

void PROJSETUP() {
  ProjState& p = PROJ;
  p.degfactor = ToReal(EXT(3.14159265) / ToExt(180));
  p.minfactor = ToReal(ToExt(p.degfactor) / ToExt(60));
  p.phi0 = ToReal(ToExt(p.phi0) * ToExt(p.degfactor));
  p.lam0 = ToReal(ToExt(p.lam0) * ToExt(p.degfactor));

  const EXT h = ToExt(p.H);
  const EXT rh = ToExt(3432) + h;  // the satellite's distance from the centre
  p.D = ToReal(ExtSqrt((ToExt(6864) + h) * h));
  p.r = ToReal(ToExt(3432) * ExtSqrt(rh * rh - ToExt(11778624)) / rh);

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
