#include "graphics/extmath.h"

namespace {

// m * 2^e, exactly.
EXT Scaled(uint64_t m, int e) {
  EXT v = EXT(static_cast<unsigned long long>(m));
  EXT two = EXT(2);
  EXT half = EXT(1) / two;
  for (; e > 0; --e) v = v * two;
  for (; e < 0; ++e) v = v * half;
  return v;
}

struct Constants {
  EXT two_over_pi;
  EXT pio2_1, pio2_2, pio2_3;  // pi/2 = p1 + p2 + p3; k * p1, k * p2 exact for |k| < 2^24
  EXT sin_c[11];  // (-1)^n / (2n+1)!, n = 0..10
  EXT cos_c[12];  // (-1)^n / (2n)!, n = 0..11
};

const Constants& K() {
  static const Constants k = [] {
    Constants c;
    c.two_over_pi = Scaled(0xA2F9836E4E44152AULL, -64);
    c.pio2_1 = Scaled(0xC90FDAA221ULL, -39);
    c.pio2_2 = Scaled(0x68C234C4C6ULL, -79);
    c.pio2_3 = Scaled(0x628B80DC1CD12902ULL, -143);
    EXT f = EXT(1);  // running 1/n!
    for (int n = 0; n <= 23; ++n) {
      if (n > 0) f = f / EXT(n);
      EXT term = (n / 2) % 2 ? -f : f;
      if (n % 2 == 0 && n / 2 < 12) c.cos_c[n / 2] = term;
      if (n % 2 == 1 && n / 2 < 11) c.sin_c[n / 2] = term;
    }
    return c;
  }();
  return k;
}

// r reduced to about [-pi/4, pi/4] and the quadrant k mod 4.
EXT Reduce(EXT x, int& quadrant) {
  const Constants& c = K();
  EXT t = x * c.two_over_pi;
  int64_t k = TruncToInt64(t < EXT(0) ? t - EXT(0.5) : t + EXT(0.5));
  EXT kk = EXT(static_cast<long long>(k));
  EXT r = ((x - kk * c.pio2_1) - kk * c.pio2_2) - kk * c.pio2_3;
  quadrant = static_cast<int>(k & 3);
  return r;
}

EXT SinPoly(EXT r) {
  const Constants& c = K();
  EXT r2 = r * r;
  EXT p = c.sin_c[10];
  for (int i = 9; i >= 1; --i) p = p * r2 + c.sin_c[i];
  return r + r * r2 * p;
}

EXT CosPoly(EXT r) {
  const Constants& c = K();
  EXT r2 = r * r;
  EXT p = c.cos_c[11];
  for (int i = 10; i >= 0; --i) p = p * r2 + c.cos_c[i];
  return p;
}

bool Finite(EXT x) { return x - x == EXT(0); }

}  // namespace

EXT ExtSin(EXT x) {
  if (!Finite(x)) return x - x;  // NaN for infinities and NaN
  int q;
  EXT r = Reduce(x, q);
  switch (q) {
    case 0: return SinPoly(r);
    case 1: return CosPoly(r);
    case 2: return -SinPoly(r);
    default: return -CosPoly(r);
  }
}

EXT ExtCos(EXT x) {
  if (!Finite(x)) return x - x;
  int q;
  EXT r = Reduce(x, q);
  switch (q) {
    case 0: return CosPoly(r);
    case 1: return -SinPoly(r);
    case 2: return -CosPoly(r);
    default: return SinPoly(r);
  }
}
