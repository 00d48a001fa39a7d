#pragma once
// Arithmetic helpers on EXT shared by the library and the programs. They
// give the same bits in the coprocessor and the software build.
#include <cstdint>

#include "graphics/real.h"

#if !TERRALOG_SOFTFP
#include <cmath>
#endif

// TERRALOG_FISTTP=1 (set by the build when the processor has SSE3): the
// coprocessor build truncates with FISTTP, which ignores the rounding mode;
// otherwise with the plain coprocessor stores.
#ifndef TERRALOG_FISTTP
#define TERRALOG_FISTTP 0
#endif

// Exact widening of a REAL or an integer.
inline EXT ToExt(REAL v) { return EXT(v); }
inline EXT ToExt(int32_t v) { return EXT(v); }

// Nearest REAL, ties to even: what storing into a REAL field does.
inline REAL ToReal(EXT v) {
#if TERRALOG_SOFTFP
  return v.ToFloat();
#else
  return static_cast<REAL>(v);
#endif
}

// Integer part toward zero, saturated at the int64 range; NaN gives 0.
inline int64_t TruncToInt64(EXT v) {
#if TERRALOG_SOFTFP
  return v.TruncToInt64();
#else
  if (std::isnan(v)) return 0;
  if (v >= 9223372036854775808.0L) return INT64_MAX;
  if (v <= -9223372036854775808.0L) return INT64_MIN;
#if TERRALOG_FISTTP
  int64_t r;
  __asm__("fisttpll %0" : "=m"(r) : "t"(v) : "st");
  return r;
#else
  return static_cast<int64_t>(v);
#endif
#endif
}

#if !TERRALOG_SOFTFP
namespace extmath_detail {
// The two ways of truncating a value inside (-32769, 32768) on the
// coprocessor; the build chooses one (TERRALOG_FISTTP).
// One store that truncates whatever the rounding mode (SSE3 processors).
inline int16_t TruncInRangeFisttp(long double v) {
  int32_t r;
  __asm__("fisttpl %0" : "=m"(r) : "t"(v) : "st");
  return static_cast<int16_t>(r);
}
// The coprocessor's own truncation needs two control word loads; rounding
// to nearest (the standing mode) and stepping back toward zero gives the
// same integer, exactly.
inline int16_t TruncInRangeRounding(long double v) {
  int64_t r;
  __asm__("fistpll %0" : "=m"(r) : "t"(v) : "st");
  const long double back = static_cast<long double>(r);
  if (v >= 0 ? back > v : back < v) r += v >= 0 ? -1 : 1;
  return static_cast<int16_t>(r);
}
}  // namespace extmath_detail
#endif

// Integer part toward zero, saturated at the int16 range; NaN gives 0.
inline int16_t TruncToInt16(EXT v) {
#if TERRALOG_SOFTFP
  const int64_t t = v.TruncToInt64();
  if (t > INT16_MAX) return INT16_MAX;
  if (t < INT16_MIN) return INT16_MIN;
  return static_cast<int16_t>(t);
#else
  if (!(v > -32769.0L && v < 32768.0L)) [[unlikely]] {
    if (std::isnan(v)) return 0;
    return v > 0 ? INT16_MAX : INT16_MIN;
  }
#if TERRALOG_FISTTP
  return extmath_detail::TruncInRangeFisttp(v);
#else
  return extmath_detail::TruncInRangeRounding(v);
#endif
#endif
}
inline int16_t TruncToInt16(REAL v) { return TruncToInt16(ToExt(v)); }

// Correctly rounded square root; negative arguments give NaN.
inline EXT ExtSqrt(EXT v) {
#if TERRALOG_SOFTFP
  return SoftExt::Sqrt(v);
#else
  return sqrtl(v);
#endif
}

// Sine and cosine of an angle in radians: one routine for both builds
// (graphics/sincos.h), made of EXT operations only, so that the two builds
// agree bit for bit. Accurate to a few units in the last EXT place for |x|
// below about 10^6; infinities and NaN give NaN.
EXT ExtSin(EXT x);
EXT ExtCos(EXT x);
