// Whole-program runs of geolist with piped dialogue.
#include <gtest/gtest.h>

#include <string>

#include "tests/common/run_program.h"

namespace {

using testing_support::Records;
using testing_support::RunProgram;
using testing_support::Stdout;
using testing_support::TempDir;

// Runs the built geolist program on small map data files and checks its listing, error text and
// exit status. A test puts the files it needs in its own TempDir, pipes the file name in as the
// dialogue, and compares what RunProgram hands back with text written out here. A successful
// listing is kIntroAndPrompt, one line per record, then a closing line with the count. The later
// tests change where standard output goes, to check failed writes, a listing aimed at its own
// input, and a reader that quits.
const std::string kGeolist = GEOLIST_EXE;

// Compared byte for byte. The prompt ends in a newline and the piped answer is not echoed, so the
// first record's line follows it directly.
const std::string kIntroAndPrompt =
    "GEOLIST lists the contents of the selected TLG file as follows :\n"
    "\n"
    "DETAIL-CODE  LATITUDE  LONGITUDE.\n"
    "\n"
    "The header record for line segments and point records are marked\n"
    "  with a trailing  *****.\n"
    "\n"
    "Negative values are West and South coordinates.\n"
    "Coordinates are expressed in integer minutes.\n"
    "\n"
    "Depress CTRL-C to terminate the program.\n"
    "\n"
    "Enter name of the TLG input file > \n";

TEST(Geolist, ListsEveryRecordMarksHeadersAndCountsPoints) {
  TempDir dir;
  dir.Write("coast.tlg", Records({
                             {1001, 3000, -4500},
                             {1, -5400, -10800},  // 20 characters
                             {5, 12, 34},         // level 5: a point
                             {6, 0, 0},           // 6: a header
                             {-10000, -1, 10800},  // the code field widens
                             {-32768, 32767, -9999},
                         }) + "\x01\x02\x03");  // trailing fragment: not listed
  testing_support::RunResult r = RunProgram(kGeolist, dir, "coast.tlg\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  // Fields are at least five wide with two blanks between them, and a longer value such as -10800
  // pushes its line out instead of being cut. Codes above 5 get the asterisks and are left out of
  // the count: six records less 1001 and 6 give 4, so negative codes count as points here.
  EXPECT_EQ(r.out, kIntroAndPrompt +
                       " 1001   3000  -4500 *****\n"
                       "    1  -5400  -10800\n"
                       "    5     12     34\n"
                       "    6      0      0 *****\n"
                       "-10000     -1  10800\n"
                       "-32768  32767  -9999\n"
                       "\n"
                       "coast.tlg     contains              4points.\n"
                       "\n");
}

TEST(Geolist, ClosesAnEmptyFileOrOneOfHeadersWithACountOfZero) {
  TempDir dir;
  dir.Write("empty.tlg", "");
  dir.Write("heads.tlg", Records({{6, 1, 2}, {32767, -3, -4}}));
  EXPECT_EQ(RunProgram(kGeolist, dir, "empty.tlg\n").out,
            kIntroAndPrompt + "\nempty.tlg     contains              0points.\n\n");
  EXPECT_EQ(RunProgram(kGeolist, dir, "heads.tlg\n").out,
            kIntroAndPrompt +
                "    6      1      2 *****\n"
                "32767     -3     -4 *****\n"
                "\nheads.tlg     contains              0points.\n\n");
}

TEST(Geolist, UsesOnlyTheFirst14CharactersOfTheName) {
  TempDir dir;
  dir.Write("abcdefghij.tlg", Records({{2, 3, 4}}));
  // "abcdefghij.tlg" is exactly 14 characters, so EXTRA1 is dropped and the existing file is
  // found. The name then fills its 14-column field, leaving no blank before "contains". The second
  // input line has no effect on the output.
  testing_support::RunResult r = RunProgram(kGeolist, dir, "abcdefghij.tlgEXTRA1\nignored\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kIntroAndPrompt + "    2      3      4\n\n" +
                       "abcdefghij.tlgcontains              1points.\n\n");
}

TEST(Geolist, ShowsTheTrueCountBeyond32767Points) {
  TempDir dir;
  std::string bytes;
  // A count held in 16 signed bits would wrap to 40000 - 65536 = -25536.
  for (int i = 0; i < 40000; ++i) bytes += Records({{1, 0, 0}});
  dir.Write("many.tlg", bytes);
  testing_support::RunResult r = RunProgram(kGeolist, dir, "many.tlg\n");
  EXPECT_EQ(r.status, 0);
  const std::string closing = "\nmany.tlg      contains          40000points.\n\n";
  // Stops the test if the output is too short, since the unsigned subtraction below would wrap and
  // substr would throw.
  ASSERT_GE(r.out.size(), closing.size());
  EXPECT_EQ(r.out.substr(r.out.size() - closing.size()), closing);
}

TEST(Geolist, ReportsAMissingFileAfterTheDialogue) {
  TempDir dir;
  testing_support::RunResult r = RunProgram(kGeolist, dir, "nothere.tlg\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, kIntroAndPrompt);
  // Only the start of the message is fixed, as the list of places searched goes on after it.
  EXPECT_TRUE(r.err.starts_with("geolist: cannot open map data file \"nothere.tlg\": No such "
                                 "file or directory (looked in the current directory, "))
      << r.err;
}

TEST(Geolist, ReportsTheEndOfInputBeforeAName) {
  TempDir dir;
  testing_support::RunResult r = RunProgram(kGeolist, dir, "");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "geolist: end of input while reading the file name\n");
}

TEST(Geolist, ReportsOutputThatCannotBeWritten) {
  TempDir dir;
  dir.Write("a.tlg", Records({{1, 2, 3}}));
  struct {
    Stdout how;
    const char* err;
  } cases[] = {
      {Stdout::Closed, "geolist: cannot write to standard output: Bad file descriptor\n"},
      {Stdout::DevFull, "geolist: cannot write to standard output: No space left on device\n"},
  };
  for (const auto& c : cases) {
    testing_support::RunResult r = RunProgram(kGeolist, dir, "a.tlg\n", c.how);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
  }
}

// Standard output on the map data file, appended to or opened for reading
// and writing at its start: refused, and not one byte written to it, not
// even the introduction that comes before the name.
TEST(Geolist, RefusesToListOntoTheMapDataFileItself) {
  TempDir dir;
  const std::string bytes = Records({{1, 2, 3}, {1001, 4, 5}});
  for (Stdout how : {Stdout::AppendTo, Stdout::ReadWrite}) {
    // Written afresh for each mode, so damage done in one pass cannot carry over into the next.
    dir.Write("a.tlg", bytes);
    testing_support::RunResult r = RunProgram(kGeolist, dir, "a.tlg\n", how, false, "a.tlg");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "geolist: cannot read map data file \"a.tlg\": standard output is that file\n");
    EXPECT_EQ(dir.Read("a.tlg"), bytes);
  }
}

TEST(Geolist, EndsQuietlyWhenTheReaderOfAPipeQuits) {
  TempDir dir;
  std::string bytes;
  for (int i = 0; i < 20000; ++i) bytes += Records({{1, 2, 3}});  // far beyond a pipe's buffer
  dir.Write("a.tlg", bytes);
  // By default SIGPIPE kills the writer; when it is ignored, the write fails with EPIPE instead.
  // Both must end with status 141, 128 plus signal 13, and no message. The listing is 20000 lines
  // of 20 bytes, 400,000 in all, so it cannot fit in a default Linux pipe of 65,536.
  for (bool ignore : {false, true}) {
    testing_support::RunResult r = RunProgram(kGeolist, dir, "a.tlg\n", Stdout::BrokenPipe, ignore);
    EXPECT_EQ(r.status, 128 + 13) << "SIGPIPE ignored: " << ignore;
    EXPECT_EQ(r.err, "");
  }
}

}  // namespace
