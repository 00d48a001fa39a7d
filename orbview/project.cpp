#include <cstring>

#include "graphics/extmath.h"
#include "orbview/orbview.h"

namespace {

// Projects a point from its trigonometric values: the vector (dx, dy, dz)
// from the satellite to the point on the sphere, its length, the visibility
// test against the horizon distance D and the plane coordinates u, v. cos phi
// is the REAL that both dx and dy use; the other values come as evaluated
// (EXT).
inline void ProjectFrom(REAL cosphi, const EXT& sinphi, const EXT& sinlam,
                        const EXT& coslam) {
  ProjState& p = PROJ;
  p.cosphi = cosphi;
  const EXT rc = ToExt(3432) * ToExt(cosphi);
  p.dx = ToReal(rc * sinlam - ToExt(p.Xs));
  p.dy = ToReal(rc * coslam - ToExt(p.Ys));
  p.dz = ToReal(ToExt(3432) * sinphi - ToExt(p.Zs));
  const EXT dx = ToExt(p.dx), dy = ToExt(p.dy), dz = ToExt(p.dz);
  p.dist = ToReal(ExtSqrt(dx * dx + dy * dy + dz * dz));
  p.visible = p.dist <= p.D;
  p.v = ToReal(-dx * ToExt(p.A) - dy * ToExt(p.B) + dz * ToExt(p.cosphi0));
  p.u = ToReal(dx * ToExt(p.coslam0) - dy * ToExt(p.sinlam0));
}

// The angle of each whole-minute value with its sine and cosine, computed
// the first time the value is met: a map has far fewer distinct values
// than records.
struct MinuteTrig {
  REAL angle;  // minutes * minute factor
  REAL cosr;   // cos(angle) rounded to REAL
  EXT s, c;    // sin(angle), cos(angle)
};
MinuteTrig gTrig[65536];
unsigned char gHave[65536];
REAL gTrigFactor = 0;  // the minute factor the table holds values for

inline const MinuteTrig& Trig(int16_t m) {
  const auto i = static_cast<uint16_t>(m);
  MinuteTrig& t = gTrig[i];
  if (!gHave[i]) {
    t.angle = ToReal(ToExt(static_cast<REAL>(m)) * ToExt(PROJ.minfactor));
    t.s = ExtSin(ToExt(t.angle));
    t.c = ExtCos(ToExt(t.angle));
    t.cosr = ToReal(t.c);
    gHave[i] = 1;
  }
  return t;
}

}  // namespace

void PROJECT(REAL phi, REAL lam) {
  PROJ.phi = phi;
  PROJ.lam = lam;
  const EXT x = ToExt(phi), y = ToExt(lam);
  ProjectFrom(ToReal(ExtCos(x)), ExtSin(x), ExtSin(y), ExtCos(y));
}

void PROJECTMIN(int16_t lat, int16_t lon) {
  if (gTrigFactor != PROJ.minfactor) {
    std::memset(gHave, 0, sizeof gHave);
    gTrigFactor = PROJ.minfactor;
  }
  const MinuteTrig& la = Trig(lat);
  const MinuteTrig& lo = Trig(lon);
  PROJ.phi = la.angle;
  PROJ.lam = lo.angle;
  ProjectFrom(la.cosr, la.s, lo.s, lo.c);
}
