#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

#include "graphics/extmath.h"
#include "orbview/orbview.h"

namespace {

// A squared distance up to gVisibleUpTo has a length no larger than D once
// rounded to a REAL, one above gHiddenFrom a larger one: D^2 (1 -+ 2^-19),
// where a REAL's rounding moves the length by at most 2^-24 of it and the
// EXT steps far less. Between them the length is found and compared.
EXT gVisibleUpTo = EXT(0), gHiddenFrom = EXT(0);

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
// (EXT). Reads only the view of `p`. Without `dist` the length is left
// unset and found only when the squared length lies so near D^2 that its
// comparison with D needs it (ProjectMinutesBegin sets the band).
template <bool dist = true>
inline void ProjectFrom(const ProjState& p, REAL cosphi, const EXT& sinphi, const EXT& sinlam,
                        const EXT& coslam, PointImage& o) {
  o.cosphi = cosphi;
  const EXT rc = ToExt(3432) * ToExt(cosphi);
  o.dx = ToReal(rc * sinlam - ToExt(p.Xs));
  o.dy = ToReal(rc * coslam - ToExt(p.Ys));
  o.dz = ToReal(ToExt(3432) * sinphi - ToExt(p.Zs));
  const EXT dx = ToExt(o.dx), dy = ToExt(o.dy), dz = ToExt(o.dz);
  const EXT d2 = dx * dx + dy * dy + dz * dz;
  if constexpr (dist) {
    o.dist = ToReal(ExtSqrt(d2));
    o.visible = o.dist <= p.D;
  } else {
    o.visible = d2 <= gVisibleUpTo || (!(d2 > gHiddenFrom) && ToReal(ExtSqrt(d2)) <= p.D);
  }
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
// the same values for itself. The states are a table of their own, a byte
// an entry, small enough to stay in the cache, and apart from the values,
// which threads read while others claim other entries.
#if TERRALOG_SOFTFP
struct MinuteTrig {
  EXT s, c;     // sin(angle), cos(angle)
  REAL cosr;    // cos(angle) rounded to REAL
  REAL angle;   // minutes * minute factor

  EXT Sin() const { return s; }
  EXT Cos() const { return c; }
  void Set(const EXT& sv, const EXT& cv) {
    s = sv;
    c = cv;
  }
};
#else
// 32 bytes, two entries to a cache line: an extended value uses 10 of the
// 16 bytes its type takes, and the REALs sit in the rest of each half.
struct alignas(32) MinuteTrig {
  using Ext [[gnu::may_alias]] = long double;
  unsigned char sbytes[10];
  REAL cosr;
  alignas(16) unsigned char cbytes[10];
  REAL angle;

  EXT Sin() const { return *reinterpret_cast<const Ext*>(sbytes); }
  EXT Cos() const { return *reinterpret_cast<const Ext*>(cbytes); }
  void Set(const EXT& sv, const EXT& cv) {
    std::memcpy(sbytes, &sv, sizeof sbytes);
    std::memcpy(cbytes, &cv, sizeof cbytes);
  }
};
static_assert(sizeof(MinuteTrig) == 32 && offsetof(MinuteTrig, cbytes) == 16);
#endif
MinuteTrig gTrig[65536];
unsigned char gTrigState[65536];  // 0 empty, 1 being written, 2 ready
// The sine and cosine of each entry as REALs (the cosine is the entry's
// cosr), written with it: a quarter of its size, so that the horizon test
// of every record reads a table that stays in the cache.
struct QuickTrig {
  REAL s, c;
};
QuickTrig gQuick[65536];
REAL gTrigFactor = 0;  // the minute factor the table holds values for

// An entry's state, read and written atomically (through the compiler's
// atomic built-ins: the web edition's library has no std::atomic_ref).
inline unsigned char LoadState(uint16_t i) { return __atomic_load_n(&gTrigState[i], __ATOMIC_ACQUIRE); }
inline bool ClaimState(uint16_t i, unsigned char& expected) {
  return __atomic_compare_exchange_n(&gTrigState[i], &expected, static_cast<unsigned char>(1), false,
                                     __ATOMIC_ACQUIRE, __ATOMIC_ACQUIRE);
}
inline void StoreState(uint16_t i, unsigned char v, int order = __ATOMIC_RELEASE) {
  __atomic_store_n(&gTrigState[i], v, order);
}

inline const MinuteTrig& Trig(int16_t m, MinuteTrig& scratch) {
  const auto i = static_cast<uint16_t>(m);
  MinuteTrig& e = gTrig[i];
  unsigned char state = LoadState(i);
  if (state == 2) [[likely]] return e;
  const REAL angle = ToReal(ToExt(static_cast<REAL>(m)) * ToExt(PROJ.minfactor));
  const EXT s = ExtSin(ToExt(angle));
  const EXT c = ExtCos(ToExt(angle));
  if (state == 0 && ClaimState(i, state)) {
    e.angle = angle;
    e.Set(s, c);
    e.cosr = ToReal(c);
    gQuick[static_cast<uint16_t>(m)] = QuickTrig{ToReal(s), e.cosr};
    StoreState(i, 2);
    return e;
  }
  scratch.angle = angle;
  scratch.Set(s, c);
  scratch.cosr = ToReal(c);
  return scratch;
}

inline QuickTrig Quick(int16_t m) {
  const auto i = static_cast<uint16_t>(m);
  if (LoadState(i) == 2) [[likely]] return gQuick[i];
  MinuteTrig scratch;
  const MinuteTrig& t = Trig(m, scratch);
  return QuickTrig{ToReal(t.Sin()), t.cosr};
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
// The satellite for the caps' test: its coordinates, |S|^2, and a margin
// in K that covers the roundings of that test and of the per-point one.
double gSx = 0, gSy = 0, gSz = 0, gS2 = 0, gCapMargin = 0;

template <bool dist>
inline void ProjectMinutesTo(int16_t lat, int16_t lon, PointImage& o, REAL& phi, REAL& lam) {
  MinuteTrig s1, s2;
  const MinuteTrig& la = Trig(lat, s1);
  const MinuteTrig& lo = Trig(lon, s2);
  phi = la.angle;
  lam = lo.angle;
  ProjectFrom<dist>(PROJ, la.cosr, la.Sin(), lo.Sin(), lo.Cos(), o);
}

// The sine and cosine of the angles PROJECT has met, kept by the angle's
// bits, two to a slot: the globe projects the same 2747 points, made of
// about 150 angles, in every picture. A pure function of the REAL angle,
// so a kept value is the one ExtSin and ExtCos give; an angle that finds
// both of its slot's places taken by others replaces the second. PROJECT
// runs on the drawing thread only.
struct AngleTrig {
  uint32_t bits;
  bool filled;
  EXT s, c;
};
AngleTrig gAngles[512][2];

inline const AngleTrig& AngleSinCos(REAL angle) {
  uint32_t bits;
  std::memcpy(&bits, &angle, sizeof bits);
  AngleTrig* slot = gAngles[(bits * 0x9E3779B1u) >> 23];
  for (int w = 0; w < 2; ++w) {
    if (slot[w].filled && slot[w].bits == bits) return slot[w];
  }
  AngleTrig& t = slot[slot[0].filled ? 1 : 0];
  t.s = ExtSin(ToExt(angle));
  t.c = ExtCos(ToExt(angle));
  t.bits = bits;
  t.filled = true;
  return t;
}

}  // namespace

void PROJECT(REAL phi, REAL lam) {
  PROJ.phi = phi;
  PROJ.lam = lam;
  const AngleTrig& a = AngleSinCos(phi);
  const EXT sinphi = a.s, cosphi = a.c;
  const AngleTrig& b = AngleSinCos(lam);
  PointImage o;
  ProjectFrom(PROJ, ToReal(cosphi), sinphi, b.s, b.c, o);
  Store(o);
}

void ProjectMinutesBegin() {
  const ProjState& p = PROJ;
  if (gTrigFactor != p.minfactor) {
    for (unsigned char& st : gTrigState) __atomic_store_n(&st, 0, __ATOMIC_RELAXED);
    gTrigFactor = p.minfactor;
  }
  const EXT xs = ToExt(p.Xs), ys = ToExt(p.Ys), zs = ToExt(p.Zs), d = ToExt(p.D);
  const EXT r = ToExt(3432);
  const EXT d2 = d * d;
  const EXT reach = d2 + d2 / ToExt(1000) + ToExt(256);
  gHiddenBelow = static_cast<double>(
      ToReal((r * r + (xs * xs + ys * ys + zs * zs) - reach) / (r + r)));
  const EXT slack = d2 / ToExt(1 << 19);
  gVisibleUpTo = d2 - slack;
  gHiddenFrom = d2 + slack;
  if (!(p.D >= 1)) {  // always the length
    gVisibleUpTo = -ToExt(1);
    gHiddenFrom = ToExt(std::numeric_limits<REAL>::max()) * ToExt(std::numeric_limits<REAL>::max());
  }
  gSx = double{p.Xs};
  gSy = double{p.Ys};
  gSz = double{p.Zs};
  gS2 = gSx * gSx + gSy * gSy + gSz * gSz;
  gCapMargin = 1e-6 * std::sqrt(gS2) + 1e-9;
}

namespace {

// The direction of a point as the horizon test sees it: K is its dot
// product with the satellite.
struct Direction {
  double x, y, z;
};
inline Direction DirectionOf(int16_t lat, int16_t lon) {
  const QuickTrig la = Quick(lat), lo = Quick(lon);
  return Direction{double{la.c} * double{lo.s}, double{la.c} * double{lo.c}, double{la.s}};
}

inline float Below(double v) {
  return std::nextafter(static_cast<float>(v - 1e-12), -HUGE_VALF);
}
inline float Above(double v) {
  return std::nextafter(static_cast<float>(v + 1e-12), HUGE_VALF);
}

}  // namespace

MinuteCap MinuteCapOf(const unsigned char* recs, size_t n) {
  // The axis: the mean of the directions, rounded to REALs. Each point
  // lies a along the axis made a unit vector and b apart from it.
  double mx = 0, my = 0, mz = 0;
  for (size_t i = 0; i < n; ++i) {
    const MapRecord rec = DecodeMapRecord(recs + i * kMapRecordSize);
    const Direction d = DirectionOf(rec.lat, rec.lon);
    mx += d.x;
    my += d.y;
    mz += d.z;
  }
  const double m = std::sqrt(mx * mx + my * my + mz * mz);
  MinuteCap cap{};
  if (m > 1e-6) {
    cap.cx = static_cast<REAL>(mx / m);
    cap.cy = static_cast<REAL>(my / m);
    cap.cz = static_cast<REAL>(mz / m);
  } else {
    cap.cz = 1;
  }
  const double cl2 = double{cap.cx} * cap.cx + double{cap.cy} * cap.cy + double{cap.cz} * cap.cz;
  const double cl = std::sqrt(cl2);
  const double ax = cap.cx / cl, ay = cap.cy / cl, az = cap.cz / cl;
  double lo = HUGE_VAL, hi = -HUGE_VAL, spread = 0;
  for (size_t i = 0; i < n; ++i) {
    const MapRecord rec = DecodeMapRecord(recs + i * kMapRecordSize);
    const Direction d = DirectionOf(rec.lat, rec.lon);
    const double a = d.x * ax + d.y * ay + d.z * az;
    const double bx = d.x - a * ax, by = d.y - a * ay, bz = d.z - a * az;
    lo = std::min(lo, a);
    hi = std::max(hi, a);
    spread = std::max(spread, std::sqrt(bx * bx + by * by + bz * bz));
  }
  // A test multiplies a by (S . axis) / |axis|: lo and hi are kept divided
  // by |axis|, and 1 / |axis|^2 as a REAL no larger than it is.
  cap.lo = Below(lo / cl);
  cap.hi = Above(hi / cl);
  cap.spread = Above(spread);
  cap.inv2 = std::nextafter(static_cast<float>(1 / cl2 - 1e-12), -HUGE_VALF);
  return cap;
}

CapSide MinuteCapSide(const MinuteCap& cap) {
  // With t = S . axis, the points of the cap have K from
  //   min(lo t, hi t) - spread |S apart from the axis|  to
  //   max(lo t, hi t) + spread |S apart from the axis|,
  // and |S apart from the axis|^2 = |S|^2 - t^2 / |axis|^2, which inv2
  // (rounded down) makes no smaller. Squares instead of the root.
  const double t = double{cap.cx} * gSx + double{cap.cy} * gSy + double{cap.cz} * gSz;
  const double apart2 = std::max(0.0, gS2 - t * t * double{cap.inv2});
  const double sp2 = double{cap.spread} * double{cap.spread} * apart2;
  const double lo = double{cap.lo} * t, hi = double{cap.hi} * t;
  const double below = gHiddenBelow - gCapMargin - std::max(lo, hi);
  if (below > 0 && sp2 < below * below) return CapSide::kBeyond;
  const double above = std::min(lo, hi) - gCapMargin - gHiddenBelow;
  if (above > 0 && sp2 < above * above) return CapSide::kNear;
  return CapSide::kEither;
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
  ProjectMinutesTo<true>(lat, lon, o, PROJ.phi, PROJ.lam);
  Store(o);
}

MinuteImage ProjectMinutes(int16_t lat, int16_t lon) {
  PointImage o;
  REAL phi, lam;
  ProjectMinutesTo<false>(lat, lon, o, phi, lam);
  return MinuteImage{o.u, o.v, o.visible};
}

void ProjectMinuteRecords(const unsigned char* recs, size_t n, MinuteImage* out) {
  for (size_t i = 0; i < n; ++i) {
    const MapRecord rec = DecodeMapRecord(recs + i * kMapRecordSize);
    PointImage o;
    REAL phi, lam;
    ProjectMinutesTo<false>(rec.lat, rec.lon, o, phi, lam);
    out[i] = MinuteImage{o.u, o.v, o.visible};
  }
}
