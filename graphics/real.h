#pragma once
// REAL is the programs' stored floating-point type (4-byte single precision).
// EXT is the type every intermediate result is held in: the hardware's
// 80-bit extended type in the numeric coprocessor build, a software type of
// the same format (64-bit significand, 15-bit exponent) in the software
// floating-point build (TERRALOG_SOFTFP=1). Both must give the same bits.
#ifndef TERRALOG_SOFTFP
#define TERRALOG_SOFTFP 0
#endif

using REAL = float;

#if TERRALOG_SOFTFP
#include <boost/multiprecision/cpp_bin_float.hpp>
using EXT = boost::multiprecision::number<
    boost::multiprecision::cpp_bin_float<64, boost::multiprecision::digit_base_2,
                                         void, int16_t, -16382, 16383>,
    boost::multiprecision::et_off>;
#else
using EXT = long double;
#endif
