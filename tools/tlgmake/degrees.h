#pragma once
// Decimal degrees as text <-> whole minutes of arc, computed exactly from the
// decimal digits (no binary floating point on the way).
#include <cstddef>
#include <string>
#include <string_view>

// Outcome of reading one coordinate.
enum class DegreesStatus { kOk, kNotANumber, kOutOfRange };

// Reads `text` (sign, digits, optional point and decimals, optional exponent;
// no "nan", "inf" or hex) as degrees and rounds it to whole minutes, half
// away from zero. kOutOfRange when |degrees| exceeds `limit` (in degrees).
DegreesStatus DegreesToMinutes(std::string_view text, int limit, long* minutes);

// Brings a longitude in minutes into -10800..10800 by whole turns;
// 10800 and -10800 stay as they are.
long NormaliseLongitude(long minutes);

// Degrees with six decimals for `minutes`, rounded half away from zero,
// e.g. 1 -> "0.016667", -10800 -> "-180.000000". Reading it back with
// DegreesToMinutes gives `minutes` again.
std::string MinutesToDegreesText(long minutes);

// The same text written to `out` (room for 24 bytes); returns its length.
size_t FormatDegrees(long minutes, char* out);
