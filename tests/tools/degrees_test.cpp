// Degrees text to whole minutes and back.
#include "tools/tlgmake/degrees.h"

#include <gtest/gtest.h>

namespace {

// One row of the table. `limit` is in whole degrees and applies on both sides of zero, the limit
// itself included: with 90, "-90.000" gives -5400 while "90.0000001" is out of range.
struct ToMinutesCase {
  const char* text;
  int limit;
  DegreesStatus status;
  long minutes;  // when kOk
};

// The decimal as written is what gets rounded, not its nearest double: 179.975 * 60 is exactly
// 10798.5 and must give 10799, and -0.025 is -1.5 minutes and must give -2.
TEST(DegreesToMinutes, RoundsTheExactDecimalValueHalfAwayFromZero) {
  const ToMinutesCase cases[] = {
      {"0", 90, DegreesStatus::kOk, 0},
      {"-0.0", 90, DegreesStatus::kOk, 0},
      {"10.5", 90, DegreesStatus::kOk, 630},
      {"+45", 90, DegreesStatus::kOk, 2700},
      {".5", 90, DegreesStatus::kOk, 30},
      {"5.", 90, DegreesStatus::kOk, 300},
      {"0.025", 90, DegreesStatus::kOk, 2},       // 1.5 minutes
      {"-0.025", 90, DegreesStatus::kOk, -2},
      {"0.0083333", 90, DegreesStatus::kOk, 0},   // 0.499998
      {"0.00833334", 90, DegreesStatus::kOk, 1},  // 0.5000004
      {"179.975", 360, DegreesStatus::kOk, 10799},  // 10798.5: in binary just below
      {"-179.975", 360, DegreesStatus::kOk, -10799},
      {"89.991666666666666", 90, DegreesStatus::kOk, 5399},  // 5399.4999...
      // a half is only reached through digits beyond the 30th
      {"0.0249999999999999999999999999999", 90, DegreesStatus::kOk, 1},
      {"0.0250000000000000000000000000000001", 90, DegreesStatus::kOk, 2},
      {"1e1", 90, DegreesStatus::kOk, 600},
      {"2.5E-1", 90, DegreesStatus::kOk, 15},
      {"0.0000025e4", 90, DegreesStatus::kOk, 2},
      {"1e-400", 90, DegreesStatus::kOk, 0},
      {"90", 90, DegreesStatus::kOk, 5400},
      {"-90.000", 90, DegreesStatus::kOk, -5400},
      {"360", 360, DegreesStatus::kOk, 21600},
      {"90.0000001", 90, DegreesStatus::kOutOfRange, 0},
      {"-90.0000000000000000000000000000000001", 90, DegreesStatus::kOutOfRange, 0},
      {"360.5", 360, DegreesStatus::kOutOfRange, 0},
      {"123456", 360, DegreesStatus::kOutOfRange, 0},
      {"1e400", 360, DegreesStatus::kOutOfRange, 0},
      {"", 90, DegreesStatus::kNotANumber, 0},
      {"-", 90, DegreesStatus::kNotANumber, 0},
      {".", 90, DegreesStatus::kNotANumber, 0},
      {"1..2", 90, DegreesStatus::kNotANumber, 0},
      {"1e", 90, DegreesStatus::kNotANumber, 0},
      {"1e+", 90, DegreesStatus::kNotANumber, 0},
      {"nan", 90, DegreesStatus::kNotANumber, 0},
      {"inf", 90, DegreesStatus::kNotANumber, 0},
      {"0x10", 90, DegreesStatus::kNotANumber, 0},
      {"12:30", 90, DegreesStatus::kNotANumber, 0},
      {"10W", 90, DegreesStatus::kNotANumber, 0},
  };
  for (const ToMinutesCase& c : cases) {
    // No row expects this value, so a call that reports kOk without storing its result fails the
    // comparison below.
    long m = -999999;
    EXPECT_EQ(DegreesToMinutes(c.text, c.limit, &m), c.status) << c.text;
    // For the other statuses the row's 0 is only filler, and what the call leaves in `m` is not
    // checked.
    if (c.status == DegreesStatus::kOk) {
      EXPECT_EQ(m, c.minutes) << c.text;
    }
  }
}

// Longitudes here are in minutes, 21600 to a turn: 10801 - 21600 = -10799. 10800 and -10800 are
// the same meridian, yet each must come back unchanged.
TEST(NormaliseLongitude, WrapsByWholeTurnsAndKeepsBothEndsOfTheRange) {
  const long cases[][2] = {{0, 0},          {10800, 10800},  {-10800, -10800},
                           {10801, -10799}, {-10801, 10799}, {21600, 0},
                           {-21600, 0},     {11400, -10200}, {-11400, 10200}};
  for (const auto& c : cases) EXPECT_EQ(NormaliseLongitude(c[0]), c[1]) << c[0];
}

// Six decimals are off by at most 0.0000005 degrees, or 0.00003 minutes, which rounding absorbs: 1
// is written 0.016667, read as 1.00002 and rounded to 1.
TEST(MinutesToDegreesText, WritesSixDecimalsThatReadBackToTheSameMinutes) {
  EXPECT_EQ(MinutesToDegreesText(0), "0.000000");
  EXPECT_EQ(MinutesToDegreesText(1), "0.016667");
  EXPECT_EQ(MinutesToDegreesText(-1), "-0.016667");
  EXPECT_EQ(MinutesToDegreesText(2), "0.033333");
  EXPECT_EQ(MinutesToDegreesText(-10800), "-180.000000");
  EXPECT_EQ(MinutesToDegreesText(5399), "89.983333");
  // Covers a full turn each way, with both ends exactly on the limit of 360 passed below.
  for (long m = -21600; m <= 21600; ++m) {
    long back = 0;
    // ASSERT ends the test at the first bad minute instead of reporting up to 43201 of them.
    ASSERT_EQ(DegreesToMinutes(MinutesToDegreesText(m), 360, &back), DegreesStatus::kOk) << m;
    ASSERT_EQ(back, m);
  }
}

}  // namespace
