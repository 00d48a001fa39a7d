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

// The operations the drawing's inner loops run are inlined where they are
// used: a call returns its SoftExt through memory.
#define TERRALOG_SOFTEXT_INLINE inline __attribute__((always_inline))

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

  // A 128-bit unsigned number in two 64-bit halves. The arithmetic below
  // works on these with 64-bit operations only: where the compiler has no
  // 128-bit instructions (WebAssembly), every 128-bit product, shift and
  // quotient would be a call into its runtime library.
  struct Wide {
    uint64_t hi = 0, lo = 0;
  };
  static constexpr uint64_t kTop = uint64_t{1} << 63;

  // w << d and w >> d for d in [0, 128).
  static Wide ShiftLeft(Wide w, uint32_t d) {
    if (d == 0) return w;
    if (d >= 64) return {w.lo << (d - 64), 0};
    return {(w.hi << d) | (w.lo >> (64 - d)), w.lo << d};
  }
  static Wide ShiftRight(Wide w, uint32_t d) {
    if (d == 0) return w;
    if (d >= 64) return {0, w.hi >> (d - 64)};
    return {w.hi >> d, (w.lo >> d) | (w.hi << (64 - d))};
  }
  static Wide Plus(Wide a, Wide b) {
    const uint64_t lo = a.lo + b.lo;
    return {a.hi + b.hi + (lo < a.lo ? 1 : 0), lo};
  }
  // a - b for a >= b.
  static Wide Minus(Wide a, Wide b) { return {a.hi - b.hi - (a.lo < b.lo ? 1 : 0), a.lo - b.lo}; }
  static bool Less(Wide a, Wide b) { return a.hi != b.hi ? a.hi < b.hi : a.lo < b.lo; }

  // The whole product a * b from four 32-bit by 32-bit products.
  static Wide MulWidePortable(uint64_t a, uint64_t b) {
    const uint64_t a0 = a & 0xFFFFFFFFu, a1 = a >> 32, b0 = b & 0xFFFFFFFFu, b1 = b >> 32;
    // Widened REALs and short integers have their low halves zero.
    if ((a0 | b0) == 0) return {a1 * b1, 0};
    const uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    // Below 3 * 2^32: no carry is lost.
    const uint64_t mid = (p00 >> 32) + (p01 & 0xFFFFFFFFu) + (p10 & 0xFFFFFFFFu);
    return {p11 + (p01 >> 32) + (p10 >> 32) + (mid >> 32), (mid << 32) | (p00 & 0xFFFFFFFFu)};
  }
  static Wide MulWide(uint64_t a, uint64_t b) {
#if defined(__SIZEOF_INT128__) && !defined(__wasm__)
    const U128 p = static_cast<U128>(a) * b;
    return {static_cast<uint64_t>(p >> 64), static_cast<uint64_t>(p)};
#else
    return MulWidePortable(a, b);
#endif
  }

  // floor((u1 * 2^64 + u0) / v) and its remainder, for v >= 2^63 and
  // u1 < v (so the quotient fits 64 bits): two steps of long division in
  // 32-bit digits, each digit guessed from v's top half and corrected at
  // most twice.
  static uint64_t DivWide(uint64_t u1, uint64_t u0, uint64_t v, uint64_t& rem) {
    constexpr uint64_t kDigit = uint64_t{1} << 32;
    const uint64_t vn1 = v >> 32, vn0 = v & 0xFFFFFFFFu;
    const uint64_t un1 = u0 >> 32, un0 = u0 & 0xFFFFFFFFu;
    uint64_t q1 = u1 / vn1;
    uint64_t rhat = u1 - q1 * vn1;
    while (q1 >= kDigit || q1 * vn0 > ((rhat << 32) | un1)) {
      --q1;
      rhat += vn1;
      if (rhat >= kDigit) break;
    }
    // The partial remainder is below v; the products wrap alike.
    const uint64_t un21 = (u1 << 32) + un1 - q1 * v;
    uint64_t q0 = un21 / vn1;
    rhat = un21 - q0 * vn1;
    while (q0 >= kDigit || q0 * vn0 > ((rhat << 32) | un0)) {
      --q0;
      rhat += vn1;
      if (rhat >= kDigit) break;
    }
    rem = (un21 << 32) + un0 - q0 * v;
    return (q1 << 32) | q0;
  }

  // Rounds sig (top bit set; value = sig * 2^(e - 63)) by the bits below
  // it: the first of them (`half`) and whether any other is set (`rest`).
  TERRALOG_SOFTEXT_INLINE static SoftExt RoundBits(bool n, uint64_t sig, bool half, bool rest, int32_t e) {
    if (half && (rest || (sig & 1))) {
      ++sig;
      if (sig == 0) {
        sig = kTop;
        ++e;
      }
    }
    if (e > kMaxExp) return Inf(n);
    if (e < kMinExp) return Make(n, 0, 0);
    return Make(n, sig, e);
  }

  // Rounds a 128-bit magnitude (value = wide * 2^(e - 127) once wide's top
  // bit is at 127; `sticky` stands for nonzero bits below wide) to the
  // format.
  TERRALOG_SOFTEXT_INLINE static SoftExt Round(bool n, Wide wide, int32_t e, bool sticky) {
    int zeros;
    if (wide.hi != 0) {
      zeros = std::countl_zero(wide.hi);
    } else if (wide.lo != 0) {
      zeros = 64 + std::countl_zero(wide.lo);
    } else {
      return Make(n, 0, 0);
    }
    wide = ShiftLeft(wide, static_cast<uint32_t>(zeros));
    e -= zeros;
    uint64_t s = wide.hi;
    const bool round_bit = (wide.lo >> 63) != 0;
    const bool rest = (wide.lo << 1) != 0 || sticky;
    if (round_bit && (rest || (s & 1))) {
      ++s;
      if (s == 0) {
        s = kTop;
        ++e;
      }
    }
    if (e > kMaxExp) return Inf(n);
    if (e < kMinExp) return Make(n, 0, 0);
    return Make(n, s, e);
  }

  TERRALOG_SOFTEXT_INLINE static SoftExt FromUint(uint64_t v, bool n) {
    if (v == 0) return Make(n, 0, 0);
    int z = std::countl_zero(v);
    return Make(n, v << z, 63 - z);
  }
  TERRALOG_SOFTEXT_INLINE static SoftExt FromInt(long long v) {
    bool n = v < 0;
    uint64_t m = n ? uint64_t{0} - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    return FromUint(m, n);
  }
  TERRALOG_SOFTEXT_INLINE static SoftExt FromFloat(float v) {
    uint32_t b;
    std::memcpy(&b, &v, 4);
    bool n = (b >> 31) != 0;
    int32_t be = static_cast<int32_t>((b >> 23) & 0xFF);
    uint32_t frac = b & 0x7FFFFF;
    if (be != 0 && be != 0xFF) [[likely]] {
      return Make(n, static_cast<uint64_t>(frac | 0x800000) << 40, be - 127);
    }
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
  TERRALOG_SOFTEXT_INLINE float ToFloat() const {
    uint32_t b;
    if (kind == kFinite && exp >= -126 && exp <= 127 && sig != 0) [[likely]] {
      // A normal float: 24 bits kept, the 40 below rounded away; a carry
      // out of the fraction lands in the exponent field, up to infinity.
      const uint64_t q = sig >> 40;
      const uint64_t below = sig & ((uint64_t{1} << 40) - 1);
      const uint64_t half = uint64_t{1} << 39;
      const uint64_t up = below > half || (below == half && (q & 1) != 0) ? 1 : 0;
      const uint64_t bits = (static_cast<uint64_t>(exp + 126) << 23) + q + up;
      b = bits >= 0x7F800000 ? 0x7F800000 : static_cast<uint32_t>(bits);
    } else if (kind == kNaN) {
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

  TERRALOG_SOFTEXT_INLINE static SoftExt Add(const SoftExt& a, const SoftExt& b, bool negate_b) {
    const bool bn = b.neg != negate_b;
    if ((a.kind | b.kind) != kFinite) [[unlikely]] {
      if (a.kind == kNaN || b.kind == kNaN) return NaN();
      if (a.kind == kInf && b.kind == kInf) return a.neg == bn ? a : NaN();
      return a.kind == kInf ? a : Inf(bn);
    }
    if (a.sig == 0 || b.sig == 0) [[unlikely]] {
      if (b.sig != 0) return Make(bn, b.sig, b.exp);
      if (a.sig != 0) return a;
      return Make(a.neg && bn, 0, 0);
    }
    // x: the larger magnitude, y the other.
    const bool swap = b.exp > a.exp || (b.exp == a.exp && b.sig > a.sig);
    const uint64_t xsig = swap ? b.sig : a.sig, ysig = swap ? a.sig : b.sig;
    const int32_t xexp = swap ? b.exp : a.exp, yexp = swap ? a.exp : b.exp;
    const bool xn = swap ? bn : a.neg, yn = swap ? a.neg : bn;
    // y's significand shifted down by the difference of the exponents, in
    // units of x's last place: `high` whole, `guard` the next 64 bits below,
    // `sticky` whether any bit lies further down.
    const uint32_t d = static_cast<uint32_t>(xexp - yexp);
    uint64_t high = 0, guard = 0;
    bool sticky = false;
    if (d == 0) {
      high = ysig;
    } else if (d < 64) {
      high = ysig >> d;
      guard = ysig << (64 - d);
    } else if (d == 64) {
      guard = ysig;
    } else if (d < 128) {
      guard = ysig >> (d - 64);
      sticky = (ysig << (128 - d)) != 0;
    } else {
      sticky = true;
    }
    if (xn == yn) {
      const uint64_t sum = xsig + high;
      if (sum < xsig) {
        // A carry out: one place to the right, the carry the new top bit.
        return RoundBits(xn, (sum >> 1) | kTop, (sum & 1) != 0, guard != 0 || sticky, xexp + 1);
      }
      return RoundBits(xn, sum, (guard >> 63) != 0, (guard << 1) != 0 || sticky, xexp);
    }
    // x - y: a fraction below x's last place borrows one from the whole
    // part and leaves its complement (less one more where bits lie further
    // down, which stay there).
    uint64_t whole = xsig - high;
    if (guard != 0 || sticky) {
      --whole;
      guard = sticky ? ~guard : uint64_t{0} - guard;
    }
    if ((whole & kTop) != 0) {
      return RoundBits(xn, whole, (guard >> 63) != 0, (guard << 1) != 0 || sticky, xexp);
    }
    if (whole == 0 && guard == 0 && !sticky) return Make(false, 0, 0);
    return Round(xn, Wide{whole, guard}, xexp, sticky);
  }

  TERRALOG_SOFTEXT_INLINE static SoftExt Mul(const SoftExt& a, const SoftExt& b) {
    const bool n = a.neg != b.neg;
    if ((a.kind | b.kind) != kFinite) [[unlikely]] {
      if (a.kind == kNaN || b.kind == kNaN) return NaN();
      if (a.IsZero() || b.IsZero()) return NaN();
      return Inf(n);
    }
    if (a.sig == 0 || b.sig == 0) [[unlikely]] return Make(n, 0, 0);
    // Both significands have their top bit set, so the product's is at
    // 127 or 126.
    Wide p = MulWide(a.sig, b.sig);
    int32_t e = a.exp + b.exp + 1;
    if ((p.hi & kTop) == 0) {
      p = ShiftLeft(p, 1);
      --e;
    }
    return RoundBits(n, p.hi, (p.lo >> 63) != 0, (p.lo << 1) != 0, e);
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
    // Significands with their top bit set, as every finite value has.
    int32_t ea = a.exp, eb = b.exp;
    uint64_t sa = a.sig, sb = b.sig;
    if ((sa & kTop) == 0) {
      const int z = std::countl_zero(sa);
      sa <<= z;
      ea -= z;
    }
    if ((sb & kTop) == 0) {
      const int z = std::countl_zero(sb);
      sb <<= z;
      eb -= z;
    }
    // q = floor(sa * 2^65 / sb), 65 or 66 bits; the remainder is the
    // sticky part. Its top bit (2^65) is whether sa >= sb, the next 64 come
    // from the rest by long division, the last from twice the remainder.
    const bool top = sa >= sb;
    uint64_t rem = 0;
    const uint64_t mid = DivWide(top ? sa - sb : sa, 0, sb, rem);
    // 2 * rem >= sb, written so that nothing overflows (rem < sb).
    const bool last = rem >= sb - rem;
    const bool sticky = last ? rem != sb - rem : rem != 0;
    const Wide q{(top ? uint64_t{2} : 0) | (mid >> 63), (mid << 1) | (last ? 1 : 0)};
    // value = q * 2^(ea - eb - 65); Round wants q's top bit at 127.
    return Round(n, q, ea - eb - 65 + 127, sticky);
  }

  // floor(sqrt(m)) for m = hi * 2^64 + lo in [2^126, 2^128). The root of
  // the top half first, s = floor(sqrt(hi)) (32 bits), by Newton's steps
  // from above in 64-bit integers: x' = (x + hi / x) / 2 falls toward the
  // root and stops at its floor; the first x is the square root of hi's
  // top eight bits rounded up, from a table, so that three or four steps
  // and a last one that shows no fall are all it takes. Then the low 32
  // bits of the root, t, in one step: with R = m - s^2 2^64 = 2 s t 2^32
  // + t^2 + (what lies below the root), q = floor(floor(R / 2^33) / s)
  // is t or t + 1 (s >= 2^31 makes t^2's share less than one), so one
  // look at the square of s 2^32 + q decides.
  static uint64_t IntSqrt(uint64_t hi, uint64_t lo) {
    static constexpr auto kStart = [] {
      // ceil(sqrt(i + 1) * 2^8) for i = 64..255, the top eight bits of hi.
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
    // x may be 2^32 (the root of the largest hi, rounded up); x >= floor(sqrt(hi)).
    uint64_t s = static_cast<uint64_t>(kStart.v[hi >> 56]) << 20;
    for (;;) {
      const uint64_t y = (s + hi / s) >> 1;
      if (y >= s) break;
      s = y;
    }
    // hi - s^2 <= 2s < 2^33, so the numerator stays below 2^64.
    const uint64_t q = (((hi - s * s) << 31) | (lo >> 33)) / s;
    // s 2^32 + q is the root or one more; at 2^64 only the largest root
    // fits below it.
    const uint64_t base = s << 32;
    uint64_t r = q > ~base ? ~uint64_t{0} : base + q;
    if (Less(Wide{hi, lo}, MulWide(r, r))) --r;
    return r;
  }

  static SoftExt Sqrt(const SoftExt& a) {
    if (a.kind == kNaN) return NaN();
    if (a.IsZero()) return a;
    if (a.neg) return NaN();
    if (a.kind == kInf) return a;
    // value = sig * 2^k with k = exp - 63; m = sig * 2^64 or sig * 2^63 so
    // that the remaining power of two is even.
    const int32_t k = a.exp - 63;
    Wide m;
    int32_t half;
    if ((k & 1) == 0) {
      m = {a.sig, 0};
      half = (k - 64) / 2;
    } else {
      m = {a.sig >> 1, a.sig << 63};
      half = (k - 63) / 2;
    }
    const uint64_t r = IntSqrt(m.hi, m.lo);
    const Wide rem = Minus(m, MulWide(r, r));
    // sqrt(m) is never exactly r + 1/2; it lies above that when m - r^2 > r.
    uint64_t s = r;
    int32_t e = half + 63;
    if (rem.hi != 0 || rem.lo > r) {
      ++s;
      if (s == 0) {
        s = kTop;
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

  TERRALOG_SOFTEXT_INLINE friend SoftExt operator+(const SoftExt& a, const SoftExt& b) { return Add(a, b, false); }
  TERRALOG_SOFTEXT_INLINE friend SoftExt operator-(const SoftExt& a, const SoftExt& b) { return Add(a, b, true); }
  TERRALOG_SOFTEXT_INLINE friend SoftExt operator*(const SoftExt& a, const SoftExt& b) { return Mul(a, b); }
  friend SoftExt operator/(const SoftExt& a, const SoftExt& b) { return Div(a, b); }
  TERRALOG_SOFTEXT_INLINE friend SoftExt operator-(const SoftExt& a) {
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
