#pragma once
// SoftExt: an 80-bit extended floating-point number done in integer
// arithmetic only: sign, 15-bit exponent range (-16382..16383) and a 64-bit
// significand with an explicit leading bit, like the numeric coprocessor's
// extended format. + - * / and square root round to nearest, ties to even,
// exactly as the coprocessor does at 64-bit precision, so a computation
// gives the same bits in both builds. Results too small for a normal
// number become zero (the coprocessor would keep a denormal); nothing the
// library computes comes near that range.
#include <bit>
#include <cstdint>
#include <cstring>

class SoftExt {
 public:
  __extension__ typedef unsigned __int128 U128;

  constexpr SoftExt() = default;
  SoftExt(float v) { *this = FromFloat(v); }    // exact
  SoftExt(double v) { *this = FromDouble(v); }  // exact
  SoftExt(int v) { *this = FromInt(v); }        // exact
  SoftExt(long v) { *this = FromInt(v); }
  SoftExt(long long v) { *this = FromInt(v); }
  SoftExt(unsigned long v) { *this = FromUint(v, false); }
  SoftExt(unsigned long long v) { *this = FromUint(v, false); }
  SoftExt(short v) { *this = FromInt(v); }
  SoftExt(unsigned v) { *this = FromUint(v, false); }

  // value = (-1)^neg * sig * 2^(exp - 63); zero has sig 0.
  static constexpr int32_t kMaxExp = 16383;
  static constexpr int32_t kMinExp = -16382;
  enum Kind : uint8_t { kFinite, kInf, kNaN };

  uint64_t sig = 0;
  int32_t exp = 0;
  bool neg = false;
  Kind kind = kFinite;

  static SoftExt Make(bool n, uint64_t s, int32_t e) {
    SoftExt r;
    r.neg = n;
    r.sig = s;
    r.exp = e;
    return r;
  }
  static SoftExt Inf(bool n) {
    SoftExt r;
    r.neg = n;
    r.kind = kInf;
    return r;
  }
  static SoftExt NaN() {
    SoftExt r;
    r.kind = kNaN;
    return r;
  }
  bool IsZero() const { return kind == kFinite && sig == 0; }
  bool IsNaN() const { return kind == kNaN; }

  // Rounds a 128-bit magnitude (value = wide * 2^(e - 127) once wide's top
  // bit is at 127; `sticky` stands for nonzero bits below wide) to the
  // format.
  static SoftExt Round(bool n, U128 wide, int32_t e, bool sticky) {
    if (wide == 0) return Make(n, 0, 0);
    int hi_zeros = 0;
    uint64_t top = static_cast<uint64_t>(wide >> 64);
    if (top != 0) {
      hi_zeros = std::countl_zero(top);
    } else {
      hi_zeros = 64 + std::countl_zero(static_cast<uint64_t>(wide));
    }
    wide <<= hi_zeros;
    e -= hi_zeros;
    uint64_t s = static_cast<uint64_t>(wide >> 64);
    uint64_t low = static_cast<uint64_t>(wide);
    bool round_bit = (low >> 63) != 0;
    bool rest = (low << 1) != 0 || sticky;
    if (round_bit && (rest || (s & 1))) {
      ++s;
      if (s == 0) {
        s = uint64_t{1} << 63;
        ++e;
      }
    }
    if (e > kMaxExp) return Inf(n);
    if (e < kMinExp) return Make(n, 0, 0);
    return Make(n, s, e);
  }

  static SoftExt FromUint(uint64_t v, bool n) {
    if (v == 0) return Make(n, 0, 0);
    int z = std::countl_zero(v);
    return Make(n, v << z, 63 - z);
  }
  static SoftExt FromInt(long long v) {
    bool n = v < 0;
    uint64_t m = n ? uint64_t{0} - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    return FromUint(m, n);
  }
  static SoftExt FromFloat(float v) {
    uint32_t b;
    std::memcpy(&b, &v, 4);
    bool n = (b >> 31) != 0;
    int32_t be = static_cast<int32_t>((b >> 23) & 0xFF);
    uint32_t frac = b & 0x7FFFFF;
    if (be == 0xFF) return frac ? NaN() : Inf(n);
    if (be == 0) {
      if (frac == 0) return Make(n, 0, 0);
      SoftExt r = FromUint(frac, n);  // frac * 2^-149
      r.exp -= 149;
      return r;
    }
    return Make(n, static_cast<uint64_t>(frac | 0x800000) << 40, be - 127);
  }
  static SoftExt FromDouble(double v) {
    uint64_t b;
    std::memcpy(&b, &v, 8);
    bool n = (b >> 63) != 0;
    int32_t be = static_cast<int32_t>((b >> 52) & 0x7FF);
    uint64_t frac = b & ((uint64_t{1} << 52) - 1);
    if (be == 0x7FF) return frac ? NaN() : Inf(n);
    if (be == 0) {
      if (frac == 0) return Make(n, 0, 0);
      SoftExt r = FromUint(frac, n);  // frac * 2^-1074
      r.exp -= 1074;
      return r;
    }
    return Make(n, (frac | (uint64_t{1} << 52)) << 11, be - 1023);
  }

  // Nearest float, ties to even (denormal floats included).
  float ToFloat() const {
    uint32_t b;
    if (kind == kNaN) {
      b = 0x7FC00000;
    } else if (kind == kInf || exp > 127) {
      b = 0x7F800000;
    } else if (sig == 0) {
      b = 0;
    } else {
      // Keep the bits above `shift`: 24 of them for a normal float, fewer
      // for a denormal one.
      int32_t shift = 40;
      if (exp < -126) shift += -126 - exp;
      uint64_t q, rem_half, rem_rest;
      if (shift >= 64) {
        q = 0;
        rem_half = shift == 64 ? (sig >> 63) : 0;
        rem_rest = shift == 64 ? (sig << 1) : sig;
      } else {
        q = sig >> shift;
        rem_half = (sig >> (shift - 1)) & 1;
        rem_rest = sig & ((uint64_t{1} << (shift - 1)) - 1);
      }
      if (rem_half && (rem_rest || (q & 1))) ++q;
      // A normal q has its leading bit at 2^23, which lands in the exponent
      // field; a carry out of the fraction goes there too.
      int32_t field = exp < -126 ? 0 : exp + 126;
      uint64_t bits = (static_cast<uint64_t>(field) << 23) + q;
      b = bits >= 0x7F800000 ? 0x7F800000 : static_cast<uint32_t>(bits);
    }
    if (neg) b |= 0x80000000u;
    float f;
    std::memcpy(&f, &b, 4);
    return f;
  }

  // Integer part (toward zero), saturated at the int64 range; NaN gives 0.
  int64_t TruncToInt64() const {
    if (kind == kNaN) return 0;
    if (kind == kInf || exp >= 63) return neg ? INT64_MIN : INT64_MAX;
    if (sig == 0 || exp < 0) return 0;
    uint64_t m = sig >> (63 - exp);
    return neg ? -static_cast<int64_t>(m) : static_cast<int64_t>(m);
  }

  static SoftExt Add(const SoftExt& a, const SoftExt& b, bool negate_b) {
    bool bn = b.neg != negate_b;
    if (a.kind != kFinite || b.kind != kFinite) {
      if (a.kind == kNaN || b.kind == kNaN) return NaN();
      if (a.kind == kInf && b.kind == kInf) return a.neg == bn ? a : NaN();
      return a.kind == kInf ? a : Inf(bn);
    }
    if (b.sig == 0) {
      if (a.sig == 0) return Make(a.neg && bn, 0, 0);
      return a;
    }
    if (a.sig == 0) return Make(bn, b.sig, b.exp);
    // x: the larger magnitude.
    const SoftExt* x = &a;
    const SoftExt* y = &b;
    bool xn = a.neg, yn = bn;
    if (b.exp > a.exp || (b.exp == a.exp && b.sig > a.sig)) {
      x = &b;
      y = &a;
      xn = bn;
      yn = a.neg;
    }
    uint32_t d = static_cast<uint32_t>(x->exp - y->exp);
    U128 wx = static_cast<U128>(x->sig) << 62;
    U128 wy = 0;
    bool sticky = false;
    if (d < 126) {
      U128 full = static_cast<U128>(y->sig) << 62;
      wy = full >> d;
      sticky = (wy << d) != full;
    } else {
      sticky = true;
    }
    if (xn == yn) return Round(xn, wx + wy, x->exp + 2, sticky);
    U128 diff = wx - wy - (sticky ? 1 : 0);
    if (diff == 0 && !sticky) return Make(false, 0, 0);
    return Round(xn, diff, x->exp + 2, sticky);
  }

  static SoftExt Mul(const SoftExt& a, const SoftExt& b) {
    bool n = a.neg != b.neg;
    if (a.kind != kFinite || b.kind != kFinite) {
      if (a.kind == kNaN || b.kind == kNaN) return NaN();
      if (a.IsZero() || b.IsZero()) return NaN();
      return Inf(n);
    }
    if (a.sig == 0 || b.sig == 0) return Make(n, 0, 0);
    U128 p = static_cast<U128>(a.sig) * b.sig;
    return Round(n, p, a.exp + b.exp + 1, false);
  }

  static SoftExt Div(const SoftExt& a, const SoftExt& b) {
    bool n = a.neg != b.neg;
    if (a.kind != kFinite || b.kind != kFinite) {
      if (a.kind == kNaN || b.kind == kNaN) return NaN();
      if (a.kind == kInf) return b.kind == kInf ? NaN() : Inf(n);
      return Make(n, 0, 0);  // finite / inf
    }
    if (b.sig == 0) return a.sig == 0 ? NaN() : Inf(n);
    if (a.sig == 0) return Make(n, 0, 0);
    // q = floor(a.sig * 2^65 / b.sig), 65 or 66 bits; the remainder is the
    // sticky part.
    U128 num = static_cast<U128>(a.sig) << 64;
    U128 q = num / b.sig;
    U128 rem = num - q * b.sig;
    rem <<= 1;
    q <<= 1;
    if (rem >= b.sig) {
      rem -= b.sig;
      q |= 1;
    }
    // value = q * 2^(a.exp - b.exp - 65); Round wants q's top bit at 127.
    return Round(n, q, a.exp - b.exp - 65 + 127, rem != 0);
  }

  // floor(sqrt(m)) for m in [2^126, 2^128), by Newton's steps from above:
  // x' = (x + m / x) / 2 falls toward the root and stops at its floor.
  // The first x is the square root of m's top eight bits rounded up, from
  // a table, so that three or four steps and a last one that shows no
  // fall are all it takes.
  static U128 IntSqrt(U128 m) {
    static constexpr auto kStart = [] {
      // ceil(sqrt(i + 1) * 2^8) for i = 64..255, the top eight bits of m.
      struct Table {
        uint16_t v[256];
      } t{};
      for (uint32_t i = 64; i < 256; ++i) {
        const uint32_t n = (i + 1) << 16;
        uint32_t r = 0;
        while (r * r < n) ++r;
        t.v[i] = static_cast<uint16_t>(r);
      }
      return t;
    }();
    U128 x = static_cast<U128>(kStart.v[static_cast<uint32_t>(m >> 120)]) << 52;
    // x may be 2^64 (the root of the largest m, rounded up); x >= floor(sqrt(m)).
    for (;;) {
      const U128 y = (x + m / x) >> 1;
      if (y >= x) return x;
      x = y;
    }
  }

  static SoftExt Sqrt(const SoftExt& a) {
    if (a.kind == kNaN) return NaN();
    if (a.IsZero()) return a;
    if (a.neg) return NaN();
    if (a.kind == kInf) return a;
    // value = sig * 2^k with k = exp - 63; m = sig * 2^64 or sig * 2^63 so
    // that the remaining power of two is even.
    int32_t k = a.exp - 63;
    U128 m;
    int32_t half;
    if ((k & 1) == 0) {
      m = static_cast<U128>(a.sig) << 64;
      half = (k - 64) / 2;
    } else {
      m = static_cast<U128>(a.sig) << 63;
      half = (k - 63) / 2;
    }
    const U128 r = IntSqrt(m);
    const U128 rem = m - r * r;
    // sqrt(m) is never exactly r + 1/2; it lies above that when m - r^2 > r.
    uint64_t s = static_cast<uint64_t>(r);
    int32_t e = half + 63;
    if (rem > r) {
      ++s;
      if (s == 0) {
        s = uint64_t{1} << 63;
        ++e;
      }
    }
    return Make(false, s, e);
  }

  // -1, 0, 1; 2 when unordered.
  static int Compare(const SoftExt& a, const SoftExt& b) {
    if (a.kind == kNaN || b.kind == kNaN) return 2;
    bool az = a.IsZero(), bz = b.IsZero();
    if (az && bz) return 0;
    int sa = az ? 0 : (a.neg ? -1 : 1);
    int sb = bz ? 0 : (b.neg ? -1 : 1);
    if (sa != sb) return sa < sb ? -1 : 1;
    // Same sign, both nonzero: compare magnitudes.
    int mag;
    if (a.kind == kInf || b.kind == kInf) {
      mag = (a.kind == kInf) - (b.kind == kInf);
    } else if (a.exp != b.exp) {
      mag = a.exp < b.exp ? -1 : 1;
    } else {
      mag = a.sig == b.sig ? 0 : (a.sig < b.sig ? -1 : 1);
    }
    return sa < 0 ? -mag : mag;
  }

  friend SoftExt operator+(const SoftExt& a, const SoftExt& b) { return Add(a, b, false); }
  friend SoftExt operator-(const SoftExt& a, const SoftExt& b) { return Add(a, b, true); }
  friend SoftExt operator*(const SoftExt& a, const SoftExt& b) { return Mul(a, b); }
  friend SoftExt operator/(const SoftExt& a, const SoftExt& b) { return Div(a, b); }
  friend SoftExt operator-(const SoftExt& a) {
    SoftExt r = a;
    if (r.kind != kNaN) r.neg = !r.neg;
    return r;
  }
  SoftExt& operator+=(const SoftExt& b) { return *this = *this + b; }
  SoftExt& operator-=(const SoftExt& b) { return *this = *this - b; }
  SoftExt& operator*=(const SoftExt& b) { return *this = *this * b; }
  SoftExt& operator/=(const SoftExt& b) { return *this = *this / b; }
  friend bool operator==(const SoftExt& a, const SoftExt& b) { return Compare(a, b) == 0; }
  friend bool operator!=(const SoftExt& a, const SoftExt& b) { return Compare(a, b) != 0; }
  friend bool operator<(const SoftExt& a, const SoftExt& b) { return Compare(a, b) == -1; }
  friend bool operator>(const SoftExt& a, const SoftExt& b) { return Compare(a, b) == 1; }
  friend bool operator<=(const SoftExt& a, const SoftExt& b) {
    int c = Compare(a, b);
    return c == -1 || c == 0;
  }
  friend bool operator>=(const SoftExt& a, const SoftExt& b) {
    int c = Compare(a, b);
    return c == 1 || c == 0;
  }
};
