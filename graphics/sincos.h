#pragma once
// The one sine and cosine routine of both builds, written once over the
// number type T (long double or SoftExt) and built from + - * / only, so
// both types give the same bits. Reduction by the nearest multiple k of
// pi/2, with pi/2 split into three parts of which k * p1 and k * p2 are
// exact for |k| < 2^24; then the Taylor polynomials of sine (to x^21) and
// cosine (to x^22) on [-pi/4, pi/4], whose first omitted terms are below
// 2^-70 of the result.
#include <cstdint>
#include <type_traits>

#include "graphics/softext.h"

namespace sincos_detail {

template <class T>
int64_t Trunc(const T& v) {
  if constexpr (std::is_same_v<T, SoftExt>) {
    return v.TruncToInt64();
  } else {
    // Saturated at the int64 range, as SoftExt's truncation is, so that
    // both builds reduce even absurd arguments alike.
    if (v >= T(9223372036854775808.0L)) return INT64_MAX;
    if (v <= T(-9223372036854775808.0L)) return INT64_MIN;
    return static_cast<int64_t>(v);
  }
}

// m * 2^e, exactly.
template <class T>
T Scaled(uint64_t m, int e) {
  T v = T(static_cast<unsigned long long>(m));
  const T two = T(2);
  const T half = T(0.5);
  for (; e > 0; --e) v = v * two;
  for (; e < 0; ++e) v = v * half;
  return v;
}

template <class T>
struct Constants {
  T two_over_pi;
  T pio2_1, pio2_2, pio2_3;
  T sin_c[11];  // (-1)^n / (2n+1)!, n = 0..10
  T cos_c[12];  // (-1)^n / (2n)!, n = 0..11

  Constants() {
    two_over_pi = Scaled<T>(0xA2F9836E4E44152AULL, -64);
    pio2_1 = Scaled<T>(0xC90FDAA221ULL, -39);
    pio2_2 = Scaled<T>(0x68C234C4C6ULL, -79);
    pio2_3 = Scaled<T>(0x628B80DC1CD12902ULL, -143);
    T f = T(1);  // 1/n!
    for (int n = 0; n <= 23; ++n) {
      if (n > 0) f = f / T(n);
      const T term = (n / 2) % 2 ? -f : f;
      if (n % 2 == 0 && n / 2 < 12) cos_c[n / 2] = term;
      if (n % 2 == 1 && n / 2 < 11) sin_c[n / 2] = term;
    }
  }
};

template <class T>
const Constants<T>& K() {
  static const Constants<T> k;
  return k;
}

template <class T>
T Reduce(const T& x, int& quadrant) {
  const Constants<T>& c = K<T>();
  const T t = x * c.two_over_pi;
  const int64_t k = Trunc(t < T(0) ? t - T(0.5) : t + T(0.5));
  const T kk = T(static_cast<long long>(k));
  quadrant = static_cast<int>(k & 3);
  return ((x - kk * c.pio2_1) - kk * c.pio2_2) - kk * c.pio2_3;
}

template <class T>
T SinPoly(const T& r) {
  const Constants<T>& c = K<T>();
  const T r2 = r * r;
  T p = c.sin_c[10];
  for (int i = 9; i >= 1; --i) p = p * r2 + c.sin_c[i];
  return r + r * r2 * p;
}

template <class T>
T CosPoly(const T& r) {
  const Constants<T>& c = K<T>();
  const T r2 = r * r;
  T p = c.cos_c[11];
  for (int i = 10; i >= 0; --i) p = p * r2 + c.cos_c[i];
  return p;
}

// Infinities and NaN give NaN.
template <class T>
bool Finite(const T& x) {
  return x - x == T(0);
}

// sin(r + q pi/2) for the reduced argument r of quadrant q.
template <class T>
T SinInQuadrant(const T& r, int q) {
  switch (q & 3) {
    case 0: return SinPoly(r);
    case 1: return CosPoly(r);
    case 2: return -SinPoly(r);
    default: return -CosPoly(r);
  }
}

}  // namespace sincos_detail

template <class T>
T SinOf(const T& x) {
  using namespace sincos_detail;
  if (!Finite(x)) return x - x;
  int q;
  const T r = Reduce(x, q);
  return SinInQuadrant(r, q);
}

// cos x = sin(x + pi/2): one quadrant on.
template <class T>
T CosOf(const T& x) {
  using namespace sincos_detail;
  if (!Finite(x)) return x - x;
  int q;
  const T r = Reduce(x, q);
  return SinInQuadrant(r, q + 1);
}
