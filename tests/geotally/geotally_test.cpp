// Whole-program runs of geotally with piped dialogue.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/common/run_program.h"

namespace {

using testing_support::Records;
using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::Stdout;
using testing_support::TempDir;

// Runs the built geotally program, which asks for a map data file and a print file, echoes header
// codes on the console and writes a report of counts and extremes to the print file. Tests build
// their input with Records in a TempDir, pipe both names in, then check the console text in
// RunResult and the report read back from the directory. kDialogue, FormatCode and Levels hold the
// shared pieces of expected text. The rest covers file names, refused or failing files, large
// counts, and console and report sharing one file.
const std::string kGeotally = GEOTALLY_EXE;

// The console echo of one header code, right-aligned in five columns: 2001 gives " 2001" and a
// newline. The buffer has room for the longest int, 11 characters, plus the newline and the
// terminator.
std::string FormatCode(int code) {
  char text[16];
  std::snprintf(text, sizeof text, "%5d\n", code);
  return text;
}

// The second prompt has no newline after it, so the first echoed code, or the final newline when
// there are no headers, lands on the same line.
const std::string kDialogue =
    "Enter name of the input file ? > \nEnter the name of the print file or device >";

// The report for the given name, line count, level counts, total and
// extremes, each line written out by hand.
std::string Levels(const char* c1, const char* c2, const char* c3, const char* c4,
                   const char* c5, const char* total) {
  // Counts come in as finished text, nine columns and a full stop, so a test states the exact
  // padding it expects. The first literal is made a std::string because two character pointers
  // cannot be joined with +.
  return std::string("The number of points at each level of detail is :\n") +
         "                   1  " + c1 + "\n" +
         "                   2  " + c2 + "\n" +
         "                   3  " + c3 + "\n" +
         "                   4  " + c4 + "\n" +
         "                   5  " + c5 + "\n" +
         "  Total =" + total + "\n\n";
}

TEST(Geotally, ReportsAnEmptyFileWithTheStartingExtremes) {
  TempDir dir;
  dir.Write("empty.tlg", "");
  RunResult r = RunProgram(kGeotally, dir, "empty.tlg\nreport.txt\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, kDialogue + "\n");
  // With no record to move them, the extremes stay at their starting values, set the wrong way
  // round so that a position inside the range can replace them: minimum latitude 5400, maximum
  // -5400. Degrees are minutes divided by 60, so 5400 prints as 90.0000 and 10800 as 180.0000.
  EXPECT_EQ(dir.Read("report.txt"),
            "GEOTALLY for  empty.tlg :\n"
            "Total number of lines and points is :               0\n" +
                Levels("        0.", "        0.", "        0.", "        0.", "        0.",
                       "        0.") +
                "The min and max coordinates in this file are :\n"
                "      min lat =    90.0000     5400\n"
                "      max lat =   -90.0000    -5400\n"
                "      min lon =   180.0000    10800\n"
                "      max lon =  -180.0000   -10800\n"
                "\n\n\n");
}

TEST(Geotally, CountsHeadersAtLevel5AndEchoesTheirCodes) {
  TempDir dir;
  // One header and points at levels 1 and 3; the header's position is an
  // extreme. Another header at exactly 5400 shows the strict comparison.
  dir.Write("one.tlg", Records({{2001, 30, -10800}, {1, -1, 20}, {3, 5, 10}}) + "\x05");
  RunResult r = RunProgram(kGeotally, dir, "one.tlg\nout\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kDialogue + " 2001\n\n");
  // The header 2001 is the one line counted at the top and also the 1 at level 5, so the total is
  // 1 + 1 + 1 = 3. The lone byte after the records adds nothing. Minutes become degrees rounded to
  // four places: -1 / 60 is -0.0167 and 20 / 60 is 0.3333.
  EXPECT_EQ(dir.Read("out"),
            "GEOTALLY for  one.tlg :\n"
            "Total number of lines and points is :               1\n" +
                Levels("        1.", "        0.", "        1.", "        0.", "        1.",
                       "        3.") +
                "The min and max coordinates in this file are :\n"
                "      min lat =    -0.0167       -1\n"
                "      max lat =     0.5000       30\n"
                "      min lon =  -180.0000   -10800\n"
                "      max lon =     0.3333       20\n"
                "\n\n\n");
}

TEST(Geotally, TakesExtremesWithStrictComparisons) {
  TempDir dir;
  // The first record equals the starting minimums, 5400 and 10800, and raises the maximums from
  // -5400 and -10800. The second equals those old maximums and lowers the minimums, so both
  // records are needed to reach all four limits.
  dir.Write("pole.tlg", Records({{7, 5400, 10800}, {2, -5400, -10800}}));
  RunResult r = RunProgram(kGeotally, dir, "pole.tlg\nout\n");
  EXPECT_EQ(r.status, 0);
  std::string report = dir.Read("out");
  EXPECT_NE(report.find("      min lat =   -90.0000    -5400\n"
                        "      max lat =    90.0000     5400\n"
                        "      min lon =  -180.0000   -10800\n"
                        "      max lon =   180.0000    10800\n"),
            std::string::npos)
      << report;
}

TEST(Geotally, CountsCodesOfZeroAndBelowAtNoLevelButInTheExtremes) {
  TempDir dir;
  dir.Write("odd.tlg", Records({{0, -600, 1}, {-3, 600, -1}, {4, 0, 0}}));
  RunResult r = RunProgram(kGeotally, dir, "odd.tlg\nout\n");
  EXPECT_EQ(r.status, 0);
  // Only code 4 is counted, giving a total of 1, yet the latitudes -600 and 600 of the two
  // uncounted records set the range, 10 degrees either way.
  EXPECT_EQ(dir.Read("out"),
            "GEOTALLY for  odd.tlg :\n"
            "Total number of lines and points is :               0\n" +
                Levels("        0.", "        0.", "        0.", "        1.", "        0.",
                       "        1.") +
                "The min and max coordinates in this file are :\n"
                "      min lat =   -10.0000     -600\n"
                "      max lat =    10.0000      600\n"
                "      min lon =    -0.0167       -1\n"
                "      max lon =     0.0167        1\n"
                "\n\n\n");
}

TEST(Geotally, UsesOnlyTheFirst14CharactersOfTheMapFileName) {
  TempDir dir;
  dir.Write("abcdefghij.tlg", Records({{1, 0, 0}}));
  // The print file name is exactly 14 characters, the longest that is accepted, while the map file
  // name is cut to that length.
  RunResult r = RunProgram(kGeotally, dir, "abcdefghij.tlgMORETEXT\nreport-file-is\n");
  EXPECT_EQ(r.status, 0);
  // The heading is 14 characters of text, the 14 of the name and 3 for " :" and the newline, 31 in
  // all.
  EXPECT_EQ(dir.Read("report-file-is").substr(0, 31), "GEOTALLY for  abcdefghij.tlg :\n");
}

// A print file name cut to 14 characters would name another file, which
// would be emptied: a longer answer is refused before any file is opened.
TEST(Geotally, RefusesAPrintFileNameLongerThan14Characters) {
  TempDir dir;
  dir.Write("m.tlg", Records({{1, 0, 0}}));
  dir.Write("report-jan.txt", "January's report\n");
  RunResult r = RunProgram(kGeotally, dir, "m.tlg\nreport-jan.txt.new\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "geotally: cannot open print file \"report-jan.txt.new\": the name is longer than "
            "14 characters\n");
  // The first 14 characters of the refused answer spell this existing file, so its contents show
  // whether the name was cut.
  EXPECT_EQ(dir.Read("report-jan.txt"), "January's report\n");
  EXPECT_FALSE(dir.Exists("report-jan.txt.new"));
  // Here the cut name belongs to no file, so the run must not create one either.
  EXPECT_EQ(RunProgram(kGeotally, dir, "m.tlg\nreport-feb.txt.new\n").status, 1);
  EXPECT_FALSE(dir.Exists("report-feb.txt"));
}

TEST(Geotally, ShowsTrueCountsBeyond32767Segments) {
  TempDir dir;
  std::string bytes;
  // Code 9 is a header, so each record adds one to the line total and one to level 5; both must
  // show 40000.
  for (int i = 0; i < 40000; ++i) bytes += Records({{9, 1, 1}});
  dir.Write("many.tlg", bytes);
  RunResult r = RunProgram(kGeotally, dir, "many.tlg\nout\n");
  EXPECT_EQ(r.status, 0);
  std::string report = dir.Read("out");
  EXPECT_NE(report.find("Total number of lines and points is :           40000\n"),
            std::string::npos);
  EXPECT_NE(report.find("                   5      40000.\n  Total =    40000.\n"),
            std::string::npos)
      << report;
}

// A longer file with every kind of detail code, extremes planted at
// positions that fall in different places of a group of records and in the
// tail: the report and the echo must agree with a record-by-record count.
TEST(Geotally, AgreesWithAPlainCountOnAMixedFile) {
  // 10007 is odd and leaves 7 records over after groups of 8 or 16, so a count done in groups has
  // a tail to handle.
  const int n = 10007;
  std::string bytes, echo;
  long long level[6] = {}, lines = 0;
  // The same starting extremes as the program reports for an empty file.
  int min_lat = 5400, max_lat = -5400, min_lon = 10800, max_lon = -10800;
  uint32_t seed = 7;
  // A fixed seed gives the same file on every run. The unsigned arithmetic wraps at 32 bits by
  // definition, and the upper half is used because the low bits of such a generator repeat
  // quickly.
  auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  for (int i = 0; i < n; ++i) {
    // Codes run from -4 to 12, so headers, all five levels and uncounted codes occur. Latitudes
    // stay within 5000 and longitudes within 10000 either way. Braces evaluate left to right,
    // which keeps the three draws in a fixed order.
    MapRecord r{static_cast<int16_t>(static_cast<int>(next() % 17) - 4),
                static_cast<int16_t>(static_cast<int>(next() % 10001) - 5000),
                static_cast<int16_t>(static_cast<int>(next() % 20001) - 10000)};
    // The planted positions lie outside the random ranges, so each is sure to be an extreme: -7000
    // and 7001 for latitude, 20001 and, in the very last record, -20000 for longitude.
    if (i == 805) r.lat = -7000;
    if (i == 1607) r.lat = 7001;
    if (i == 3) r.lon = 20001;
    if (i == n - 1) r.lon = -20000;
    if (i == 17) r.code = 32767;
    // Headers count as a line and at level 5, and their codes are echoed in file order. Codes 1 to
    // 5 count at their own level, and zero or less at none, so level[0] stays 0.
    if (r.code > 5) {
      ++lines;
      ++level[5];
      echo += FormatCode(r.code);
    } else if (r.code >= 1) {
      ++level[r.code];
    }
    // Outside the branches above, because records counted at no level still move the extremes. The
    // explicit int is needed since the arguments are an int and an int16_t.
    min_lat = std::min<int>(min_lat, r.lat);
    max_lat = std::max<int>(max_lat, r.lat);
    min_lon = std::min<int>(min_lon, r.lon);
    max_lon = std::max<int>(max_lon, r.lon);
    bytes += Records({r});
  }
  TempDir dir;
  dir.Write("mixed.tlg", bytes);
  RunResult r = RunProgram(kGeotally, dir, "mixed.tlg\nout\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kDialogue + echo + "\n");
  std::string report = dir.Read("out");
  char line[80];
  std::snprintf(line, sizeof line, "Total number of lines and points is :  %14lld\n", lines);
  EXPECT_NE(report.find(line), std::string::npos) << line;
  long long total = 0;
  for (int i = 1; i <= 5; ++i) {
    std::snprintf(line, sizeof line, "      %14d  %9lld.\n", i, level[i]);
    EXPECT_NE(report.find(line), std::string::npos) << line;
    total += level[i];
  }
  std::snprintf(line, sizeof line, "  Total =%9lld.\n", total);
  EXPECT_NE(report.find(line), std::string::npos) << line;
  // Checks the test's own data: the planted values must have ended up as the extremes.
  EXPECT_EQ(min_lat, -7000);
  EXPECT_EQ(max_lon, 20001);
  for (auto [label, minutes] : {std::pair{"min lat", min_lat}, {"max lat", max_lat},
                                {"min lon", min_lon}, {"max lon", max_lon}}) {
    size_t at = report.find(label);
    ASSERT_NE(at, std::string::npos);
    std::snprintf(line, sizeof line, "   %6d\n", minutes);
    // From the label, 7 characters of name, 2 for " =" and 11 for the degrees make 20. The next 10
    // are the minutes column with its newline, so only whole minutes are compared here.
    EXPECT_EQ(report.substr(at + 20, 10), line) << label;
  }
}

TEST(Geotally, EmptiesAnExistingPrintFile) {
  TempDir dir;
  dir.Write("e.tlg", "");
  // Far longer than the report, so a file overwritten without being emptied would keep a run of x
  // at its end. The report itself has single x's, in "max", but no "xx".
  dir.Write("out", std::string(5000, 'x'));
  ASSERT_EQ(RunProgram(kGeotally, dir, "e.tlg\nout\n").status, 0);
  EXPECT_EQ(dir.Read("out").find("xx"), std::string::npos);
}

// A print file that is the very file standard output is (/dev/stdout, or
// the console's own file by its name) takes the report after the console's
// lines, both whole and in order, into a pipe, a new file or a file
// appended to.
TEST(Geotally, WritesAPrintFileThatIsStandardOutputAfterTheConsole) {
  TempDir dir;
  dir.Write("m.tlg", Records({{1001, 2, 3}, {1, 4, 5}, {2002, -6, -7}}));
  // A run with console and report kept apart supplies the two texts; the shared runs below must
  // give exactly one followed by the other.
  RunResult apart = RunProgram(kGeotally, dir, "m.tlg\nreport\n");
  ASSERT_EQ(apart.status, 0) << apart.err;
  const std::string report = dir.Read("report");
  ASSERT_NE(report.find("Total ="), std::string::npos);
  const std::string console = apart.out;

  // Two independent openings of one file would each keep their own position and could overwrite
  // each other. The cases reach the shared file through /dev/stdout and by its plain name, and the
  // appending case also requires the earlier lines to survive.
  const struct {
    Stdout how;
    const char* print;
    const char* before;  // in the console's file before the run
  } cases[] = {{Stdout::Capture, "/dev/stdout", ""},
               {Stdout::ToFile, "/dev/stdout", ""},
               {Stdout::ToFile, "console.txt", ""},
               {Stdout::AppendTo, "/dev/stdout", "earlier lines\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.print) + (c.how == Stdout::Capture ? " on a pipe" : " on a file"));
    dir.Write("console.txt", c.before);
    RunResult r = RunProgram(kGeotally, dir, std::string("m.tlg\n") + c.print + "\n", c.how, false,
                             c.how == Stdout::Capture ? "" : "console.txt");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string out = c.how == Stdout::Capture ? r.out : dir.Read("console.txt");
    EXPECT_EQ(out, c.before + console + report);
  }
}

TEST(Geotally, ReportsFilesThatCannotBeOpened) {
  TempDir dir;
  dir.Write("m.tlg", Records({{1, 2, 3}}));
  ASSERT_EQ(::mkdir(dir.At("sub").c_str(), 0755), 0);
  // The hard and symbolic links give the map file other names, so comparing the names as text
  // would not reveal that the print file is the same file.
  ASSERT_EQ(::link(dir.At("m.tlg").c_str(), dir.At("hard.tlg").c_str()), 0);
  ASSERT_EQ(::symlink("m.tlg", dir.At("soft.tlg").c_str()), 0);
  struct {
    const char* input;
    std::string out;
    const char* err;
  } cases[] = {
      {"./none.tlg\nout\n", "Enter name of the input file ? > \n",
       "geotally: cannot open map data file \"./none.tlg\": No such file or directory\n"},
      {"m.tlg\nsub\n", kDialogue,
       "geotally: cannot open print file \"sub\": Is a directory\n"},
      {"m.tlg\nno/such/dir\n", kDialogue,
       "geotally: cannot open print file \"no/such/dir\": No such file or directory\n"},
      {"m.tlg\nm.tlg\n", kDialogue,
       "geotally: cannot open print file \"m.tlg\": it is the map data file\n"},
      {"m.tlg\nhard.tlg\n", kDialogue,
       "geotally: cannot open print file \"hard.tlg\": it is the map data file\n"},
      {"soft.tlg\n./m.tlg\n", kDialogue,
       "geotally: cannot open print file \"./m.tlg\": it is the map data file\n"},
      {"m.tlg\n", kDialogue, "geotally: end of input while reading the print file name\n"},
  };
  for (const auto& c : cases) {
    RunResult r = RunProgram(kGeotally, dir, c.input);
    EXPECT_EQ(r.status, 1) << c.input;
    EXPECT_EQ(r.out, c.out) << c.input;
    EXPECT_EQ(r.err, c.err) << c.input;
    // Opening the print file for writing could empty it, so a refusal that came too late would
    // show up here as lost records.
    EXPECT_EQ(dir.Read("m.tlg"), Records({{1, 2, 3}})) << "the map data file is untouched";
  }
  EXPECT_FALSE(dir.Exists("out")) << "the print file is opened after the map data file";
}

// The console on the map data file, appended to or opened at its start:
// refused before the first prompt reaches it.
TEST(Geotally, RefusesAConsoleRedirectedOntoTheMapDataFile) {
  TempDir dir;
  const std::string bytes = Records({{1001, 2, 3}});
  for (Stdout how : {Stdout::AppendTo, Stdout::ReadWrite}) {
    dir.Write("h.tlg", bytes);
    RunResult r = RunProgram(kGeotally, dir, "h.tlg\nout\n", how, false, "h.tlg");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "geotally: cannot read map data file \"h.tlg\": standard output is that file\n");
    EXPECT_EQ(dir.Read("h.tlg"), bytes);
    // The run ends before the print file is created.
    EXPECT_FALSE(dir.Exists("out"));
  }
}

// Counts are exact however many digits they take: 10,000,001 points at
// level 1, where seven significant digits would show 10000000.
TEST(Geotally, PrintsCountsBeyondSevenDigitsExactly) {
  TempDir dir;
  std::string bytes;
  const std::string one = Records({{1, 0, 0}});
  bytes.reserve(one.size() * 10000001);
  for (int i = 0; i < 10000001; ++i) bytes += one;
  dir.Write("big.tlg", bytes);
  // Assigning a new empty string lets go of the large buffer before the program runs; clear()
  // would normally keep it.
  bytes = std::string();
  RunResult r = RunProgram(kGeotally, dir, "big.tlg\nout\n");
  EXPECT_EQ(r.status, 0) << r.err;
  // Each count has nine columns before its full stop, so the eight digits of 10000001 leave one
  // blank.
  EXPECT_NE(dir.Read("out").find(Levels(" 10000001.", "        0.", "        0.", "        0.",
                                        "        0.", " 10000001.")),
            std::string::npos)
      << dir.Read("out");
}

TEST(Geotally, ReportsWritesThatFail) {
  TempDir dir;
  dir.Write("h.tlg", Records({{1001, 2, 3}}));
  // Every write to /dev/full fails for lack of space. The messages name the output that failed, so
  // a bad print file can be told from a bad console.
  RunResult full = RunProgram(kGeotally, dir, "h.tlg\n/dev/full\n");
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(full.err,
            "geotally: cannot write to the print file \"/dev/full\": No space left on device\n");
  // The system hands out the lowest free descriptor, so with standard output closed a file opened
  // later could take its number and receive the console's text. The expected result is an error
  // instead.
  RunResult closed = RunProgram(kGeotally, dir, "h.tlg\nout\n", Stdout::Closed);
  EXPECT_EQ(closed.status, 1);
  EXPECT_EQ(closed.err, "geotally: cannot write to standard output: Bad file descriptor\n");
  RunResult console_full = RunProgram(kGeotally, dir, "h.tlg\nout\n", Stdout::DevFull);
  EXPECT_EQ(console_full.status, 1);
  EXPECT_EQ(console_full.err,
            "geotally: cannot write to standard output: No space left on device\n");
}

}  // namespace
