// The software extended type against the coprocessor's, and the shared
// sine and cosine in both.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <random>
#include <vector>

#include "graphics/extmath.h"
#include "graphics/sincos.h"
#include "graphics/softext.h"

namespace {

// The SoftExt holding exactly the value of v (finite, normal or zero).
SoftExt Soft(long double v) {
  if (v == 0) return SoftExt::Make(std::signbit(v), 0, 0);
  int e = 0;
  const long double m = frexpl(fabsl(v), &e);  // v = m * 2^e, m in [0.5, 1)
  return SoftExt::Make(std::signbit(v), static_cast<uint64_t>(ldexpl(m, 64)), e - 1);
}

// Same value, same sign, or both NaN.
bool Same(long double hw, const SoftExt& sw) {
  if (std::isnan(hw)) return sw.IsNaN();
  if (std::isinf(hw)) return sw.kind == SoftExt::kInf && sw.neg == std::signbit(hw);
  const SoftExt want = Soft(hw);
  return sw.kind == SoftExt::kFinite && sw.sig == want.sig && sw.exp == want.exp &&
         sw.neg == want.neg;
}

uint32_t Bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}

// Random extended values: full 64-bit significands, some with trailing
// zeros (as products of REALs have), both signs, a spread of exponents.
class Values {
 public:
  long double Next() {
    uint64_t m = rng_() | (uint64_t{1} << 63);
    if (rng_() % 3 == 0) m &= ~((uint64_t{1} << (rng_() % 64)) - 1);
    const int e = static_cast<int>(rng_() % 161) - 80;
    const long double v = ldexpl(static_cast<long double>(m), e - 63);
    return rng_() % 2 ? -v : v;
  }
  float NextReal() {
    uint32_t b;
    do b = static_cast<uint32_t>(rng_());
    while (((b >> 23) & 0xFF) == 0xFF);
    float f;
    std::memcpy(&f, &b, 4);
    return f;
  }

 private:
  std::mt19937_64 rng_{20240611};
};

// The square root one bit at a time, as SoftExt once found it: the
// reference for the Newton steps.
SoftExt SqrtBitByBit(const SoftExt& a) {
  using U128 = SoftExt::U128;
  if (a.kind == SoftExt::kNaN || (a.neg && !a.IsZero())) return SoftExt::NaN();
  if (a.IsZero() || a.kind == SoftExt::kInf) return a;
  const int32_t k = a.exp - 63;
  const bool even = (k & 1) == 0;
  const U128 m = static_cast<U128>(a.sig) << (even ? 64 : 63);
  const int32_t half = even ? (k - 64) / 2 : (k - 63) / 2;
  U128 r = 0, rem = m;
  for (U128 bit = static_cast<U128>(1) << 126; bit != 0; bit >>= 2) {
    if (rem >= r + bit) {
      rem -= r + bit;
      r = (r >> 1) + bit;
    } else {
      r >>= 1;
    }
  }
  uint64_t s = static_cast<uint64_t>(r);
  int32_t e = half + 63;
  if (rem > r && ++s == 0) {
    s = uint64_t{1} << 63;
    ++e;
  }
  return SoftExt::Make(false, s, e);
}

// Random significands over the whole exponent range, both parities; the
// squares of random 32- and 64-bit roots and their neighbours (where
// rounding is closest to a tie or to the next root); the smallest and
// largest significands at the ends of the exponent range; and zeros,
// infinities, NaN and negatives.
TEST(SoftExtTest, SquareRootAgreesWithTheBitByBitRoot) {
  std::mt19937_64 rng(77);
  std::vector<SoftExt> inputs = {SoftExt(0), SoftExt(-0.0), SoftExt::Inf(false),
                                 SoftExt::Inf(true), SoftExt::NaN(), SoftExt(-4)};
  const uint64_t top = uint64_t{1} << 63;
  auto add = [&](uint64_t sig, int32_t e) { inputs.push_back(SoftExt::Make(false, sig | top, e)); };
  for (int i = 0; i < 100000; ++i) add(rng(), static_cast<int32_t>(rng() % 32766) - 16382);
  for (int i = 0; i < 20000; ++i) {
    const uint64_t r32 = (rng() >> 32) | (uint64_t{1} << 31);
    const uint64_t sq = r32 * r32 << std::countl_zero(r32 * r32);
    const SoftExt::U128 sq64 = static_cast<SoftExt::U128>(rng() | top) * (rng() | top);
    for (int64_t d = -2; d <= 2; ++d) {
      for (int32_t e : {0, 1}) {
        add(sq + static_cast<uint64_t>(d), e);
        add(static_cast<uint64_t>(sq64 >> 64) + static_cast<uint64_t>(d), e);
      }
    }
  }
  for (uint64_t d = 0; d < 2000; ++d) {
    for (int32_t e : {-16382, -16381, 16382, 16383}) {
      add(~uint64_t{0} - d, e);
      add(top + d, e);
    }
  }
  int wrong = 0;
  for (const SoftExt& a : inputs) {
    const SoftExt got = SoftExt::Sqrt(a), want = SqrtBitByBit(a);
    const bool same = got.kind == want.kind && (got.kind == SoftExt::kNaN ||
                                                (got.neg == want.neg && got.sig == want.sig &&
                                                 got.exp == want.exp));
    if (!same && ++wrong <= 5) {
      ADD_FAILURE() << std::hex << "sig " << a.sig << " exp " << std::dec << a.exp;
    }
  }
  EXPECT_EQ(wrong, 0);
}

// The 64-bit pieces that stand in for 128-bit integers, against the
// compiler's own: the product of four 32-bit parts (what WebAssembly runs)
// and the long division, on random operands and on those at the ends
// where a guessed digit needs its corrections (divisors just above 2^63
// and just below 2^64, dividends just below the divisor).
TEST(SoftExtTest, WideProductAndQuotientAgreeWithNativeIntegers) {
  using U128 = SoftExt::U128;
  std::mt19937_64 rng(4242);
  const uint64_t top = uint64_t{1} << 63, all = ~uint64_t{0};
  std::vector<uint64_t> edges = {0, 1, 2, 0xFFFFFFFFu, uint64_t{1} << 32, top - 1};
  for (uint64_t d = 0; d < 4; ++d) {
    edges.insert(edges.end(), {top + d, all - d, top + (uint64_t{1} << 32) - d,
                               (all << 32) + d, (top | (0xFFFFFFFFull << 1)) + d});
  }
  int wrong = 0;
  auto check = [&](uint64_t a, uint64_t b) {
    const U128 p = static_cast<U128>(a) * b;
    const SoftExt::Wide w = SoftExt::MulWidePortable(a, b);
    if ((w.hi != static_cast<uint64_t>(p >> 64) || w.lo != static_cast<uint64_t>(p)) && ++wrong <= 5)
      ADD_FAILURE() << std::hex << a << " * " << b;
    // a, b as u1 and v, with the divisor's top bit set and u1 below it.
    const uint64_t v = b | top, u1 = a < v ? a : a - v;
    for (uint64_t u0 : {uint64_t{0}, a ^ b, all}) {
      const U128 n = (static_cast<U128>(u1) << 64) | u0;
      uint64_t rem = 0;
      const uint64_t q = SoftExt::DivWide(u1, u0, v, rem);
      if ((q != static_cast<uint64_t>(n / v) || rem != static_cast<uint64_t>(n % v)) && ++wrong <= 5)
        ADD_FAILURE() << std::hex << u1 << ":" << u0 << " / " << v;
    }
  };
  for (uint64_t a : edges) {
    for (uint64_t b : edges) check(a, b);
  }
  for (int i = 0; i < 300000; ++i) {
    const uint64_t a = rng(), b = rng();
    check(a, b);
    check(a >> (rng() % 64), b);
  }
  EXPECT_EQ(wrong, 0);
}

TEST(SoftExtTest, ArithmeticAgreesWithTheCoprocessorBitForBit) {
  Values values;
  int failures = 0;
  for (int i = 0; i < 300000 && failures < 10; ++i) {
    long double a = values.Next(), b = values.Next();
    if (i % 7 == 0) b = -a * (1 + std::numeric_limits<long double>::epsilon());  // cancellation
    if (i % 11 == 0) b = values.NextReal();
    if (i % 13 == 0) b = ldexpl(a, -70 - static_cast<int>(i % 40));  // far below a's last bit
    const SoftExt sa = Soft(a), sb = Soft(b);
    const struct {
      const char* op;
      long double hw;
      SoftExt sw;
    } results[] = {
        {"+", a + b, sa + sb},
        {"-", a - b, sa - sb},
        {"*", a * b, sa * sb},
        {"/", a / b, sa / sb},
        {"sqrt", sqrtl(fabsl(a)), SoftExt::Sqrt(Soft(fabsl(a)))},
    };
    for (const auto& r : results) {
      if (!Same(r.hw, r.sw)) {
        ADD_FAILURE() << std::hexfloat << a << " " << r.op << " " << b << " = " << r.hw;
        ++failures;
      }
    }
    const float fa = static_cast<float>(a);
    if (Bits(fa) != Bits(sa.ToFloat())) {
      ADD_FAILURE() << std::hexfloat << "to REAL " << a;
      ++failures;
    }
    const float f = values.NextReal();
    if (!std::isnan(f) && !Same(f, SoftExt(f))) {
      ADD_FAILURE() << std::hexfloat << "from REAL " << f;
      ++failures;
    }
    const long long t = static_cast<long long>(a * 1e6L);
    if (fabsl(a * 1e6L) < 9e18L && t != Soft(a * 1e6L).TruncToInt64()) {
      ADD_FAILURE() << std::hexfloat << "trunc " << a * 1e6L;
      ++failures;
    }
    if ((a < b) != (sa < sb) || (a == b) != (sa == sb) || (a >= b) != (sa >= sb)) {
      ADD_FAILURE() << std::hexfloat << "compare " << a << " " << b;
      ++failures;
    }
  }
}

TEST(SoftExtTest, SpecialValues) {
  const float tiny = std::numeric_limits<float>::denorm_min();
  const float big = std::numeric_limits<float>::max();
  const struct {
    long double hw;
    SoftExt sw;
  } cases[] = {
      {1.0L / 0.0L, SoftExt(1) / SoftExt(0)},
      {0.0L / 0.0L, SoftExt(0) / SoftExt(0)},
      {-0.0L, SoftExt(-0.0)},
      {1.0L - 1.0L, SoftExt(1) - SoftExt(1)},
      {static_cast<long double>(tiny), SoftExt(tiny)},
      {static_cast<long double>(big) * big, SoftExt(big) * SoftExt(big)},
      {static_cast<long double>(1e300), SoftExt(1e300)},
  };
  for (const auto& c : cases) EXPECT_TRUE(Same(c.hw, c.sw)) << c.hw;
  // Rounding to REAL at the ends of its range, denormals included.
  for (long double v : {ldexpl(1.5L, -149), ldexpl(1.0L, -150), ldexpl(1.25L, -140),
                        static_cast<long double>(big) * 1.0000001L, -ldexpl(1.0L, 128),
                        ldexpl(0xFFFFFF8p0L, 100)}) {
    EXPECT_EQ(Bits(static_cast<float>(v)), Bits(Soft(v).ToFloat())) << std::hexfloat << v;
  }
}

TEST(ExtMathTest, TruncationSaturates) {
  EXPECT_EQ(TruncToInt16(EXT(32767.9)), 32767);
  EXPECT_EQ(TruncToInt16(EXT(32768.0)), INT16_MAX);
  EXPECT_EQ(TruncToInt16(EXT(-32768.9)), -32768);
  EXPECT_EQ(TruncToInt16(EXT(-1e30)), INT16_MIN);
  EXPECT_EQ(TruncToInt16(EXT(-0.9)), 0);
  EXPECT_EQ(TruncToInt16(EXT(0) / EXT(0)), 0);
  EXPECT_EQ(TruncToInt16(REAL{-1.5f}), -1);
  EXPECT_EQ(ToReal(ToExt(REAL{0.1f}) * EXT(3)), static_cast<float>(0.1f * 3.0L));
}

// Truncation toward zero at every integer from one past the int16 range's
// ends inwards, at each integer plus and minus one half and at the values
// next to all of these, and at zeros, infinities and NaN; in the
// coprocessor build both ways of truncating (FISTTP where the processor
// has it, and rounding then stepping back) on the same table.
TEST(ExtMathTest, TruncationTable) {
  auto want = [](long double v) -> int16_t {
    if (std::isnan(v)) return 0;
    if (v >= 32768.0L) return INT16_MAX;
    if (v <= -32769.0L) return INT16_MIN;
    return static_cast<int16_t>(truncl(v));
  };
  auto ext = [](long double v) -> EXT {
#if TERRALOG_SOFTFP
    if (std::isnan(v)) return SoftExt::NaN();
    if (std::isinf(v)) return SoftExt::Inf(v < 0);
    return Soft(v);
#else
    return v;
#endif
  };
  const long double inf = std::numeric_limits<long double>::infinity();
  std::vector<long double> values = {0.0L, -0.0L, inf, -inf, 0.0L / 0.0L, 1e30L, -1e30L,
                                     ldexpl(1.0L, -16000), -ldexpl(1.0L, -16000)};
  for (int k = -32770; k <= 32769; ++k) {
    for (long double d : {-0.5L, 0.0L, 0.5L}) {
      const long double v = k + d;
      values.insert(values.end(), {v, nextafterl(v, -inf), nextafterl(v, inf)});
    }
  }
#if !TERRALOG_SOFTFP
  __builtin_cpu_init();
  const bool fisttp = __builtin_cpu_supports("sse3");
#endif
  int wrong = 0;
  for (long double v : values) {
    const int16_t w = want(v);
    bool ok = TruncToInt16(ext(v)) == w;
#if !TERRALOG_SOFTFP
    if (v > -32769.0L && v < 32768.0L) {
      ok = ok && extmath_detail::TruncInRangeRounding(v) == w;
      if (fisttp) ok = ok && extmath_detail::TruncInRangeFisttp(v) == w;
    }
#endif
    if (!ok && ++wrong <= 5) ADD_FAILURE() << std::hexfloat << v << " should give " << w;
  }
  EXPECT_EQ(wrong, 0);
}

// Sine and cosine: the same bits from both number types, on the angles the
// library and the programs use (whole and half degrees, minutes of arc)
// and on random ones; and close to the coprocessor's own.
TEST(ExtMathTest, SineAndCosineAgreeBetweenBuilds) {
  const float deg = static_cast<float>(0.017453292519943295);
  std::vector<long double> angles;
  for (int d = -1440; d <= 1440; ++d) angles.push_back(static_cast<long double>(d * 0.5f) * deg);
  for (int m = -21600; m <= 21600; m += 7) {
    angles.push_back(static_cast<long double>(static_cast<float>(m) / 60.0f) * deg);
  }
  Values values;
  for (int i = 0; i < 20000; ++i) angles.push_back(fmodl(values.Next(), 100.0L));
  angles.push_back(0.0L);
  angles.push_back(-0.0L);
  angles.push_back(1e-30L);
  int failures = 0;
  for (long double x : angles) {
    const long double s = SinOf(x), c = CosOf(x);
    const SoftExt ss = SinOf(Soft(x)), sc = CosOf(Soft(x));
    if (!Same(s, ss) || !Same(c, sc)) {
      ADD_FAILURE() << std::hexfloat << x;
      if (++failures > 10) break;
    }
    EXPECT_LE(fabsl(s - sinl(x)), 4e-18L) << x;
    EXPECT_LE(fabsl(c - cosl(x)), 4e-18L) << x;
  }
  // Far beyond the range where the reduction is accurate the results mean
  // little, but both builds still give the same bits.
  for (long double x : {9.1e18L, 1.5e19L, -6e18L * 3, 1e30L, -5.9e36L, 1.0e4000L}) {
    EXPECT_TRUE(Same(SinOf(x), SinOf(Soft(x)))) << x;
    EXPECT_TRUE(Same(CosOf(x), CosOf(Soft(x)))) << x;
  }
  EXPECT_EQ(SinOf(0.0L), 0.0L);
  EXPECT_EQ(CosOf(0.0L), 1.0L);
  EXPECT_TRUE(std::isnan(SinOf(std::numeric_limits<long double>::infinity())));
  EXPECT_TRUE(ExtCos(EXT(0)) == EXT(1));
}

}  // namespace
