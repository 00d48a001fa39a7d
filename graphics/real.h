#pragma once
// REAL is the programs' stored floating-point type (4-byte single precision).
// EXT is the type every intermediate result is held in: the hardware's
// 80-bit extended type in the numeric coprocessor build, a software type of
// the same format (64-bit significand, 15-bit exponent) in the software
// floating-point build (TERRALOG_SOFTFP=1). Both give the same bits for
// + - * / and square root and for conversions to and from REAL; sine and
// cosine are one shared routine built from those operations (extmath.h).
#ifndef TERRALOG_SOFTFP
#define TERRALOG_SOFTFP 0
#endif

using REAL = float;

#if TERRALOG_SOFTFP
#include "graphics/softext.h"
using EXT = SoftExt;
#else
#include <limits>
using EXT = long double;
// The coprocessor build holds intermediates in the x87 80-bit extended
// format; a compiler whose long double is anything else would give other
// dots than the software build.
static_assert(std::numeric_limits<long double>::digits == 64 &&
                  std::numeric_limits<long double>::max_exponent == 16384,
              "the coprocessor build needs long double in the 80-bit extended format");
#endif
