#include <atomic>
#include <cstring>

#include "graphics/extmath.h"
#include "orbview/orbview.h"

namespace {

// The per-point results of the projection.
struct PointImage {
  REAL cosphi, dx, dy, dz, dist, u, v;
  bool visible;
};

// Projects a point from its trigonometric values: the vector (dx, dy, dz)
// from the satellite to the point on the sphere, its length, the visibility
// test against the horizon distance D and the plane coordinates u, v.
//
// The point is P = R (cos phi sin lam, cos phi cos lam, sin phi) and the
// satellite S = (R + H) times the unit vector of (phi0, lam0); u and v are
// the components of P - S along the east (cos lam0, -sin lam0, 0) and north
// (-sin phi0 sin lam0, -sin phi0 cos lam0, cos phi0) directions at the
// point below the satellite. S has no such components, so these are those
// of P itself:
//   u = R cos phi sin(lam - lam0)
//   v = R (cos phi0 sin phi - sin phi0 cos phi cos(lam - lam0)),
// the orthographic projection centred on (phi0, lam0) of J. P. Snyder, Map
// Projections: A Working Manual (U.S. Geological Survey Professional Paper
// 1395, 1987), equations (20-3) and (20-4), x and y there being u and v
// here. What the satellite sees is the cap within its horizon, the points
// no farther from it than D (where that projection shows the whole
// hemisphere facing the centre). cos phi
// is the REAL that both dx and dy use; the other values come as evaluated
// (EXT). Reads only the view of `p`.
inline void ProjectFrom(const ProjState& p, REAL cosphi, const EXT& sinphi, const EXT& sinlam,
                        const EXT& coslam, PointImage& o) {
  o.cosphi = cosphi;
  const EXT rc = ToExt(3432) * ToExt(cosphi);
  o.dx = ToReal(rc * sinlam - ToExt(p.Xs));
  o.dy = ToReal(rc * coslam - ToExt(p.Ys));
  o.dz = ToReal(ToExt(3432) * sinphi - ToExt(p.Zs));
  const EXT dx = ToExt(o.dx), dy = ToExt(o.dy), dz = ToExt(o.dz);
  o.dist = ToReal(ExtSqrt(dx * dx + dy * dy + dz * dz));
  o.visible = o.dist <= p.D;
  o.v = ToReal(-dx * ToExt(p.A) - dy * ToExt(p.B) + dz * ToExt(p.cosphi0));
  o.u = ToReal(dx * ToExt(p.coslam0) - dy * ToExt(p.sinlam0));
}

inline void Store(const PointImage& o) {
  ProjState& p = PROJ;
  p.cosphi = o.cosphi;
  p.dx = o.dx;
  p.dy = o.dy;
  p.dz = o.dz;
  p.dist = o.dist;
  p.visible = o.visible;
  p.v = o.v;
  p.u = o.u;
}

// The angle of each whole-minute value with its sine and cosine, computed
// the first time the value is met: a map has far fewer distinct values
// than records. Shared by the threads of a map pass: an entry is written
// once, by the thread that claims it (state 1), and read by all once it is
// ready (state 2); a thread that finds it empty or being written computes
// the same values for itself.
struct MinuteTrig {
  REAL angle;  // minutes * minute factor
  REAL cosr;   // cos(angle) rounded to REAL
  EXT s, c;    // sin(angle), cos(angle)
};
MinuteTrig gTrig[65536];
std::atomic<unsigned char> gState[65536];
// The sine and cosine of each entry as REALs (the cosine is the entry's
// cosr), written with it: an eighth of its size, so that the horizon test
// of every record reads a table that stays in the cache.
struct QuickTrig {
  REAL s, c;
};
QuickTrig gQuick[65536];
REAL gTrigFactor = 0;  // the minute factor the table holds values for

inline const MinuteTrig& Trig(int16_t m, MinuteTrig& scratch) {
  const auto i = static_cast<uint16_t>(m);
  unsigned char state = gState[i].load(std::memory_order_acquire);
  if (state == 2) [[likely]] return gTrig[i];
  MinuteTrig t;
  t.angle = ToReal(ToExt(static_cast<REAL>(m)) * ToExt(PROJ.minfactor));
  t.s = ExtSin(ToExt(t.angle));
  t.c = ExtCos(ToExt(t.angle));
  t.cosr = ToReal(t.c);
  if (state == 0 && gState[i].compare_exchange_strong(state, 1, std::memory_order_acquire)) {
    gTrig[i] = t;
    gQuick[i] = QuickTrig{ToReal(t.s), t.cosr};
    gState[i].store(2, std::memory_order_release);
    return gTrig[i];
  }
  scratch = t;
  return scratch;
}

inline QuickTrig Quick(int16_t m) {
  const auto i = static_cast<uint16_t>(m);
  if (gState[i].load(std::memory_order_acquire) == 2) [[likely]] return gQuick[i];
  MinuteTrig scratch;
  const MinuteTrig& t = Trig(m, scratch);
  return QuickTrig{ToReal(t.s), t.cosr};
}

// The horizon test of MinuteCertainlyHidden for the view: with P the point
// on the sphere (radius 3432) and S the satellite, |P - S|^2 = 3432^2 +
// |S|^2 - 2 * 3432 * K, K = cos phi (sin lam Xs + cos lam Ys) + sin phi Zs,
// so the point lies beyond the distance D when K is below a bound. The
// bound keeps a margin of a thousandth of D^2 and 256 square miles. K is
// found in double from REAL sines and cosines, each within 2^-24 of its
// value, and the bound is held as a REAL: together they move |P - S|^2 by
// at most about 1e-3 |S| (34 square miles at the highest altitude); the
// projection's own REAL roundings (of cos
// phi, dx, dy, dz and the distance) move it by less still. So a point the
// margin calls hidden is one the projection finds hidden too.
double gHiddenBelow = 0;

inline void ProjectMinutesTo(int16_t lat, int16_t lon, PointImage& o, REAL& phi, REAL& lam) {
  MinuteTrig s1, s2;
  const MinuteTrig& la = Trig(lat, s1);
  const MinuteTrig& lo = Trig(lon, s2);
  phi = la.angle;
  lam = lo.angle;
  ProjectFrom(PROJ, la.cosr, la.s, lo.s, lo.c, o);
}

}  // namespace

void PROJECT(REAL phi, REAL lam) {
  PROJ.phi = phi;
  PROJ.lam = lam;
  const EXT x = ToExt(phi), y = ToExt(lam);
  PointImage o;
  ProjectFrom(PROJ, ToReal(ExtCos(x)), ExtSin(x), ExtSin(y), ExtCos(y), o);
  Store(o);
}

void ProjectMinutesBegin() {
  const ProjState& p = PROJ;
  if (gTrigFactor != p.minfactor) {
    for (auto& s : gState) s.store(0, std::memory_order_relaxed);
    gTrigFactor = p.minfactor;
  }
  const EXT xs = ToExt(p.Xs), ys = ToExt(p.Ys), zs = ToExt(p.Zs), d = ToExt(p.D);
  const EXT r = ToExt(3432);
  const EXT d2 = d * d;
  const EXT reach = d2 + d2 / ToExt(1000) + ToExt(256);
  gHiddenBelow = static_cast<double>(
      ToReal((r * r + (xs * xs + ys * ys + zs * zs) - reach) / (r + r)));
}

bool MinuteCertainlyHidden(int16_t lat, int16_t lon) {
  const QuickTrig la = Quick(lat), lo = Quick(lon);
  const ProjState& p = PROJ;
  const double k = double{la.c} * (double{lo.s} * double{p.Xs} + double{lo.c} * double{p.Ys}) +
                   double{la.s} * double{p.Zs};
  return k < gHiddenBelow;
}

void PROJECTMIN(int16_t lat, int16_t lon) {
  ProjectMinutesBegin();
  PointImage o;
  ProjectMinutesTo(lat, lon, o, PROJ.phi, PROJ.lam);
  Store(o);
}

MinuteImage ProjectMinutes(int16_t lat, int16_t lon) {
  PointImage o;
  REAL phi, lam;
  ProjectMinutesTo(lat, lon, o, phi, lam);
  return MinuteImage{o.u, o.v, o.visible};
}
