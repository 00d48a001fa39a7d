/*
 * Exercises the console layer from outside: numbers turned into fixed-width text, fields and
 * numbers read from standard input, reports that end the process, and recognition of the opened
 * map data file. Formatting is compared first with fixed strings, then with an integer-only model
 * over wide ranges. The reading tests swap the process's stdin for a file through Feed and consume
 * it line by line, so an expectation depends on the reads before it. Fatal reports run as death
 * tests, in a child process whose exit status and standard error are matched.
 */
#include "console/console.h"
#include "console/mapfile.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/stat.h>

#include "tests/common/run_program.h"

namespace {

// `value` is a double, so a case meant for a float is cast first and carries the float's rounding
// error into the call. `source` is the text shown when the case fails.
struct FixedCase {
  double value;
  int width, decimals;
  const char* expected;
  const char* source;
};

// Two limits apply: the requested decimals and seven significant digits. 123.456789 with 4
// decimals gives 123.4568, while 12345678 keeps 1234568 and fills the lost place with a zero. The
// width is only a minimum.
TEST(FormatFixed, FollowsTheWorkedExamplesAndRoundsHalfUp) {
  // The casts decide results: 0.00005 as a double rounds up to 0.0001, but as a float it lies just
  // under the half and gives 0.0000.
  const FixedCase cases[] = {
      {0.0, 10, 0, "        0.", "a level count of 0: eight blanks, 0 and a point"},
      {1234.0, 10, 0, "     1234.", "a level count of 1234"},
      {static_cast<float>(-5400 / 60.0), 10, 4, "  -90.0000", "-5400 minutes in degrees"},
      {static_cast<float>(-10800 / 60.0), 10, 4, " -180.0000", "-10800 minutes in degrees"},
      {static_cast<float>(-1 / 60.0), 10, 4, "   -0.0167", "-1 minute in degrees"},
      {static_cast<float>(30 / 60.0), 10, 4, "    0.5000", "30 minutes in degrees"},
      {static_cast<float>(5400 / 60.0), 10, 4, "   90.0000", "5400 minutes in degrees"},
      {12345678.0, 10, 0, " 12345680.", "8 digits: 7 significant, then zeros"},
      {123456789.0, 10, 0, "123456800.", "9 digits fill the field"},
      {1234567890.0, 10, 0, "1234568000.", "a longer result is not cut"},
      {9999999.5, 10, 0, " 10000000.", "the carry adds a digit before the point"},
      {16777217.0, 10, 0, " 16777220.", "a count past 2^24 rounds from its exact value"},
      {100000050.0, 10, 0, "100000100.", "exact half rounds up (a float would round down)"},
      {0.5, 4, 0, "  1.", "no decimals: the first dropped digit 5 rounds up"},
      {0.05, 8, 4, "  0.0500", "e = -1"},
      {0.00005, 8, 4, "  0.0001", "a first dropped digit of 5 rounds up"},
      {0.00004999, 8, 4, "  0.0000", "below the half rounds down"},
      {static_cast<float>(0.00005), 8, 4, "  0.0000", "float 5e-5 is 4.99999987e-5"},
      {static_cast<float>(0.15), 6, 1, "   0.2", "float 0.15 is 0.1500000059..."},
      {static_cast<float>(0.35), 6, 1, "   0.3", "float 0.35 is 0.3499999940..."},
      {123.456789, 10, 4, "  123.4568", "7 significant digits"},
      {-0.0, 6, 1, "   0.0", "negative zero is not negative"},
      {1e-40, 8, 2, "    0.00", "a denormal float"},
      {static_cast<double>(FLT_MAX), 2, 0, "340282300000000000000000000000000000000.",
       "the largest float"},
  };
  for (const FixedCase& c : cases) {
    EXPECT_EQ(FormatFixed(c.value, c.width, c.decimals), c.expected) << c.source;
  }
}

// The report's two forms checked against plain integer rounding of the
// exact value, over their whole domains: every 16-bit minute value in
// degrees (4 decimals; at most 3 digits before the point, so the decimals
// are always kept) and counts around each power of ten (no decimals; past 7
// digits, rounded half up at the 8th; a count converts to double exactly).
std::string ExpectedFixed(bool negative, unsigned long long digits, int decimals, int width) {
  // `digits` is the value already scaled by 10^decimals, and `unit` is that power. With 4
  // decimals, 900000 splits into 90 and 0000.
  unsigned long long unit = 1;
  for (int i = 0; i < decimals; ++i) unit *= 10;
  char body[40], text[60];
  // The sign is passed separately because a value such as -0.0167 has a whole part of 0, which
  // cannot carry it. The fraction is zero-filled, so 167 prints as 0167.
  if (decimals == 0) std::snprintf(body, sizeof body, "%s%llu.", negative ? "-" : "", digits);
  else std::snprintf(body, sizeof body, "%s%llu.%0*llu", negative ? "-" : "", digits / unit,
                     decimals, digits % unit);
  // `%*s` pads on the left and never shortens, the same rule expected of FormatFixed.
  std::snprintf(text, sizeof text, "%*s", width, body);
  return text;
}

TEST(FormatFixed, AgreesWithIntegerRoundingOfEveryDegreeValueAndCount) {
  // The counter is an int, not a 16-bit type, so that it can pass 32767 and end the loop.
  for (int minutes = -32768; minutes <= 32767; ++minutes) {
    // Narrowing comes first, so the expected digits derive from the float that is really formatted
    // and not from the exact quotient.
    const auto degrees = static_cast<float>(minutes / 60.0);
    // frexp yields a fraction in [0.5, 1), and 24 significand bits make it whole once scaled by
    // 2^24. For 1.5 the fraction is 0.75, `exp` is 1 and `mant` is 12582912.
    int exp = 0;
    // |degrees| = mant * 2^(exp - 24) exactly, mant < 2^24.
    const auto mant = static_cast<unsigned long long>(std::ldexp(std::frexp(std::fabs(degrees), &exp), 24));
    // The value times 10000 equals mant * 10000 / 2^shift. For 1/60 `exp` is -5 and the shift 29;
    // for 32768/60 `exp` is 10 and the shift 14.
    const int shift = 24 - exp;  // 18..30 for the nonzero values
    // Below 2^24 * 10000, which is under 2^38, so 64 bits hold it exactly.
    const unsigned long long scaled = mant * 10000;
    unsigned long long q = mant == 0 ? 0 : scaled >> shift;
    // Twice the remainder is compared with the divisor, so an exact half goes up without any
    // floating-point step.
    if (mant != 0 && 2 * (scaled - (q << shift)) >= (1ULL << shift)) ++q;
    // The sign of `minutes` is enough: even one minute rounds to 167 ten-thousandths, so no
    // nonzero value ends as a negative zero.
    ASSERT_EQ(FormatFixed(degrees, 10, 4), ExpectedFixed(minutes < 0, q, 4, 10)) << minutes;
  }
  for (unsigned long long ten = 1; ten <= 1000000000000000ULL; ten *= 10) {
    for (long long delta = -60; delta <= 60; ++delta) {
      // The step is about a twentieth of `ten`, so the counts spread from below zero to about four
      // times it. At 1000 the step is 51 and they run from -2060 to 4060; the negative ones are
      // skipped.
      const long long count = static_cast<long long>(ten) + delta * static_cast<long long>(ten / 20 + 1);
      if (count < 0 || count > (1LL << 53)) continue;  // exact as a double
      auto n = static_cast<unsigned long long>(count);
      unsigned long long unit = 1;
      while (n / unit >= 10000000) unit *= 10;
      // For 12345678 `unit` is 10: 1234567 remains, the 8 rounds it up, and the result is
      // 12345680. With `unit` 1 the remainder is 0 and nothing is added.
      const unsigned long long rounded = (n / unit + (n % unit * 2 >= unit ? 1 : 0)) * unit;
      ASSERT_EQ(FormatFixed(static_cast<double>(count), 10, 0), ExpectedFixed(false, rounded, 0, 10))
          << count;
    }
  }
}

// LLONG_MIN is included because its magnitude does not fit a long long, so negating it before
// printing would overflow.
TEST(FormatInt, RightAlignsAndWidensNeverCuts) {
  struct {
    long long v;
    int width;
    const char* expected;
  } cases[] = {
      {0, 5, "    0"},         {1, 5, "    1"},          {-5400, 5, "-5400"},
      {-10800, 5, "-10800"},   {-10800, 6, "-10800"},    {1234, 14, "          1234"},
      {40000, 0, "40000"},     {LLONG_MIN, 3, "-9223372036854775808"},
      {7, 24, "                       7"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatInt(c.v, c.width), c.expected) << c.v;
}

// Counts keep every digit: below ten million the fixed-point form, beyond
// it the exact count, widening the field.
TEST(FormatCount, KeepsEveryDigitAndWidens) {
  // 9999999 is the last count with seven digits, up to which FormatFixed loses nothing and both
  // functions must agree.
  const int cases[][2] = {{0, 10}, {1234, 10}, {9999999, 10}};
  for (const auto& c : cases) EXPECT_EQ(FormatCount(c[0], c[1]), FormatFixed(c[0], c[1], 0));
  EXPECT_EQ(FormatCount(12345678, 10), " 12345678.");
  EXPECT_EQ(FormatCount(123456789, 10), "123456789.");
  // Past the range of a 32-bit int, and eleven characters in a field of nine.
  EXPECT_EQ(FormatCount((1LL << 31) + 5, 9), "2147483653.");
}

// Puts `text` on standard input for the console reads of this process.
void Feed(const testing_support::TempDir& dir, const std::string& text) {
  dir.Write("input", text);
  // freopen drops whatever the old stdin had buffered, so a new text starts clean. A failed
  // assertion here returns from Feed only, and the calling test goes on.
  ASSERT_NE(std::freopen(dir.At("input").c_str(), "r", stdin), nullptr);
}

TEST(ConReadField, CutsPadsAndDiscardsTheRestOfTheLine) {
  testing_support::TempDir dir;
  Feed(dir, "abcdefghijklmnopqrst\nshort\r\n\nlast");
  EXPECT_EQ(ConReadField(14, true), "abcdefghijklmn");
  // The letters cut from the first line must be gone by now. The carriage return is dropped before
  // the padding to 14.
  EXPECT_EQ(ConReadField(14, true), "short         ");
  // An empty line is an answer of its own here, whereas the number reads skip it.
  EXPECT_EQ(ConReadField(14, false), "");
  EXPECT_EQ(ConReadField(14, false), "last");  // no end of line before the end
}

TEST(ConReadNumbers, AcceptDecimalFormsAndSkipBlankLines) {
  testing_support::TempDir dir;
  Feed(dir, "  42 \n\n\t\n-32767\n+32767\n007\n12 34 rest\n1.5\n-.25\n3.\t9\n2E3\n1e-2\n"
            "  -0 \n1e-60\n" +
            std::string(3000, ' ') + "\n" + std::string(5000, '\t') + "\n" +  // blank lines
            std::string(5000, ' ') + "17" + std::string(5000, ' ') + "\n" +
            "-2.5" + std::string(1500, ' ') + "\n" + std::string(1200, ' ') + "8\r\n");
  EXPECT_EQ(ConReadInt("a"), 42);
  // The empty line and the tab-only line before this one are passed over. The accepted integers
  // run from -32767 to 32767.
  EXPECT_EQ(ConReadInt("a"), -32767);
  EXPECT_EQ(ConReadInt("a"), 32767);
  EXPECT_EQ(ConReadInt("a"), 7);
  EXPECT_EQ(ConReadInt("a"), 12);  // the rest of the line is discarded
  EXPECT_EQ(ConReadReal("r"), 1.5f);
  EXPECT_EQ(ConReadReal("r"), -0.25f);
  EXPECT_EQ(ConReadReal("r"), 3.0f);
  EXPECT_EQ(ConReadReal("r"), 2000.0f);
  EXPECT_EQ(ConReadReal("r"), 0.01f);
  // The input is -0, which compares equal to 0, so its sign is not checked.
  EXPECT_EQ(ConReadReal("r"), 0.0f);
  EXPECT_EQ(ConReadReal("r"), 0.0f);  // below the smallest float: rounds
  EXPECT_EQ(ConReadInt("a"), 17);  // however many blanks surround the word
  EXPECT_EQ(ConReadReal("r"), -2.5f);
  EXPECT_EQ(ConReadInt("a"), 8);
}

TEST(ConReadNumbersDeathTest, ReportNonNumbersRangeAndEndOfInput) {
  // This style runs the test again from its start in the child, which therefore makes and removes
  // a temporary directory of its own.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  testing_support::TempDir dir;
  // `report` is a regular expression searched for within standard error; only those with ^ and $
  // pin the whole output.
  struct {
    bool real;
    std::string input;
    const char* report;
  } cases[] = {
      {false, "abc\n",
       "^t: the latitude is not a number: \"abc\" \\(a whole number such as -12; the first "
       "word of the line is read\\)\n$"},
      {true, "38,5\n",
       "^t: the latitude is not a number: \"38,5\" \\(a decimal number such as -12\\.5; the "
       "first word of the line is read\\)\n$"},
      {true, "\x1b[A\n", "not a number: \"\\?\\[A\" \\(a decimal number"},
      {true, "38N\n", "not a number: \"38N\" \\(a decimal"},
      {false, "1.5\n", "not a number: \"1.5\""},
      {false, "12abc 3\n", "not a number: \"12abc\""},
      {false, "0x10\n", "not a number"},
      {false, "-\n", "not a number"},
      {false, "32768\n", "^t: the latitude is out of range: \"32768\"\n$"},
      {false, "-32768\n", "out of range: \"-32768\""},
      {false, "99999999999999999999\n", "out of range"},
      {false, "", "^t: end of input while reading the latitude\n$"},
      {false, "\n  \n", "end of input"},
      {true, "nan\n", "not a number: \"nan\""},
      {true, "inf\n", "not a number"},
      {true, "0x1p3\n", "not a number"},
      {true, ".\n", "not a number"},
      {true, "1e\n", "not a number"},
      {true, "1.5.2\n", "not a number"},
      {true, "1,5\n", "not a number"},
      {true, "1e39\n", "out of range: \"1e39\""},
      {true, "-1e39\n", "out of range"},
      {true, "", "end of input while reading the latitude"},
      {false, "1" + std::string(1500, '0') + "\n", "not a number: \"1000"},
      {false, std::string(2000, ' ') + "\n", "end of input"},
  };
  for (const auto& c : cases) {
    // A read that wrongly accepts the input reaches exit(0), which fails the expected status of 1.
    EXPECT_EXIT(
        {
          ConSetProgram("t");
          Feed(dir, c.input);
          // The statement ends in exit, past the directory's destructor;
          // the open input stays readable once its directory is gone.
          std::filesystem::remove_all(dir.path());
          if (c.real) ConReadReal("the latitude");
          else ConReadInt("the latitude");
          std::exit(0);
        },
        testing::ExitedWithCode(1), c.report)
        << c.input;
  }
}

TEST(ConFailDeathTest, WritesOneLineNamingProgramErrorAndInput) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ConSetProgram("geolist");
        ConFail("cannot open map data file", "x.tlg", "No such file or directory");
      },
      testing::ExitedWithCode(1),
      "^geolist: cannot open map data file \"x.tlg\": No such file or directory\n$");
  // Without a reason the line ends after the quoted input. The tab and the escape character each
  // become one '?'.
  EXPECT_EXIT(
      {
        ConSetProgram("p");
        ConFail("bad", "a\tb\x1b");
      },
      testing::ExitedWithCode(1), "^p: bad \"a\\?b\\?\"\n$");
}

// The opened map data file is known by device and inode, under any name.
TEST(ConOpenMap, KeepsTheIdentityOfTheFileItOpened) {
  testing_support::TempDir dir;
  dir.Write("m.tlg", testing_support::Records({{1, 2, 3}}));
  dir.Write("other.tlg", "");
  // A hard link is a second name for the same inode, so only a comparison of names would tell the
  // two apart.
  ASSERT_EQ(::link(dir.At("m.tlg").c_str(), dir.At("hard.tlg").c_str()), 0);
  struct stat m {}, hard {}, other {};
  ASSERT_EQ(::stat(dir.At("m.tlg").c_str(), &m), 0);
  ASSERT_EQ(::stat(dir.At("hard.tlg").c_str(), &hard), 0);
  ASSERT_EQ(::stat(dir.At("other.tlg").c_str(), &other), 0);
  // Must precede ConOpenMap: until a map is opened, even the right file is not recognised.
  EXPECT_FALSE(ConIsMapFile(m));
  MapReader reader;
  ConOpenMap(reader, dir.At("m.tlg"));
  EXPECT_TRUE(ConIsMapFile(m));
  EXPECT_TRUE(ConIsMapFile(hard));
  EXPECT_FALSE(ConIsMapFile(other));
}

}  // namespace
