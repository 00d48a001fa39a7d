// Whole runs of tlgmake on multi-segment text and map data files: the
// conversion, its refusals and the command line.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/tools/tlgmake_run.h"

namespace {

using namespace tlgmake_test;

TEST(Tlgmake, ConvertsMultiSegmentText) {
  TempDir dir;
  dir.Write("lines.txt",
            "# leading comment\n"
            "1.5 2.25\n"             // before any '>': a segment of its own
            "1.504 2.2504\n"         // same minutes after rounding: dropped
            "\n"
            "> Shore Bin # 1, Level 1\n"
            "  -0.025\t-0.0125  17\n"  // half minutes round away; "17" is no level: ignored
            "0.5,0.5\r\n"            // commas, CR LF
            "0.5 0.5\r"              // a lone CR ends a line too
            "0.51 0.5 5\r"           // a level of its own
            ">\n"
            ">\n"                    // an empty segment writes nothing
            "180 90\n"               // one point: still a header
            "> 2003\n"               // a bare code is the header's code
            "190 -90 2\n"            // 190 is -170; a header's level is not kept
            "-180 0\n"
            "360 0 4 x y\n");        // 360 is 0; further columns ignored
  Outcome r = Tlgmake(dir, {"--code", "1001", "--level", "3", "-o", "out.tlg", "lines.txt"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(dir.Read("out.tlg"), Records({
                                     {1001, 135, 90},
                                     {1001, -1, -2},
                                     {3, 30, 30},
                                     {5, 30, 31},
                                     {1001, 5400, 10800},
                                     {2003, -5400, -10200},
                                     {3, 0, -10800},
                                     {4, 0, 0},
                                 }));
  EXPECT_EQ(Listing(dir), (std::vector<std::string>{"lines.txt", "out.tlg"}));
}

TEST(Tlgmake, AppliesCodeAndLevelToTheInputsThatFollowThem) {
  TempDir dir;
  dir.Write("a.txt", "0 0\n0 1\n");
  dir.Write("b.txt", "1 0\n1 1\n");
  // The trailing --level applies to a.txt, which no --level precedes.
  Outcome r = Tlgmake(dir, {"-o", "out.tlg", "a.txt", "--code=2001", "--level=4", "b.txt", "-",
                            "--level", "2"},
                      "> 4001\n2 0\n2 1\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(dir.Read("out.tlg"), Records({
                                     {1000, 0, 0},
                                     {2, 60, 0},
                                     {2001, 0, 60},
                                     {4, 60, 60},
                                     {4001, 0, 120},
                                     {4, 60, 120},
                                 }));
}

struct BadInput {
  std::string name;
  std::string content;
  std::string message;  // the whole of standard error
};

TEST(Tlgmake, RefusesBadInputNamingFileAndLineAndWritesNothing) {
  const BadInput cases[] = {
      {"a.txt", "1 2\n3\n", "tlgmake: a.txt:2: expected \"lon lat\", found \"3\"\n"},
      {"a.txt", "> 1\n1 90.5\n", "tlgmake: a.txt:2: latitude 90.5 is out of range (-90 to 90 degrees)\n"},
      {"a.txt", "#\n\n400 0\n",
       "tlgmake: a.txt:3: longitude 400 is out of range (-360 to 360 degrees)\n"},
      {"a.txt", "1 nan\n", "tlgmake: a.txt:1: latitude \"nan\" is not a decimal number\n"},
      {"a.txt", "10W 5N\n", "tlgmake: a.txt:1: longitude \"10W\" is not a decimal number\n"},
      {"a.txt", std::string("1 2\n\0\n", 6), "tlgmake: a.txt:2: binary data in a text file\n"},
      {"a.txt", std::string("1 2\r\r\n1 3\r\0", 12), "tlgmake: a.txt:4: binary data in a text file\n"},
      // The first fault is reported, also when binary data follows it in
      // the same block of the file.
      {"a.txt", std::string("> 2003\n10 <0\n10\0", 17),
       "tlgmake: a.txt:2: latitude \"<0\" is not a decimal number\n"},
      // Control characters from the input are shown as '?'.
      {"a.txt", "1 \x1b[2J\x07\n", "tlgmake: a.txt:1: latitude \"?[2J?\" is not a decimal number\n"},
      {"a\x1b]0;x\x07.txt", "1\n", "tlgmake: a?]0;x?.txt:1: expected \"lon lat\", found \"1\"\n"},
      {"a.txt", "1 2\n" + std::string(70000, '7') + "\n",
       "tlgmake: a.txt:2: line longer than 65536 bytes\n"},
      {"a.txt", "# only a comment\n>\n", "tlgmake: a.txt: no lines in it; nothing written\n"},
      {"a.txt", "", "tlgmake: a.txt: no lines in it; nothing written\n"},
  };
  for (const BadInput& c : cases) {
    TempDir dir;
    dir.Write(c.name, c.content);
    dir.Write("good.txt", "0 0\n0 1\n");
    Outcome r = Tlgmake(dir, {"-o", "out.tlg", "good.txt", c.name});
    EXPECT_EQ(r.status, 1) << c.content.substr(0, 40);
    EXPECT_EQ(r.err, c.message);
    EXPECT_EQ(AllNames(dir), (std::vector<std::string>{c.name, "good.txt"}));
  }
  TempDir dir;
  dir.Write("good.txt", "0 0\n");
  Outcome r = Tlgmake(dir, {"-o", "out.tlg", "good.txt", "missing.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "tlgmake: missing.txt: No such file or directory\n");
  EXPECT_FALSE(dir.Exists("out.tlg"));
}

TEST(Tlgmake, ReadsEndlessOrHugeStreamsWithFlatMemory) {
  TempDir dir;
  // Endless zeros: refused at once, not read into memory.
  Outcome r = Tlgmake(dir, {"-o", "out.tlg", "/dev/zero"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "tlgmake: /dev/zero:1: binary data in a text file\n");
  EXPECT_FALSE(dir.Exists("out.tlg"));

  // A map data file of 2 million records written as text takes no more
  // memory than one of 20 thousand.
  auto peak = [&](size_t records) {
    std::vector<MapRecord> recs;
    recs.reserve(records);
    for (size_t i = 0; i < records; ++i)
      recs.push_back(MapRecord{static_cast<int16_t>(i % 100 == 0 ? 1001 : 1 + i % 5),
                               static_cast<int16_t>(i % 10801 - 5400),
                               static_cast<int16_t>(i % 21601 - 10800)});
    dir.Write("big.tlg", Records(recs));
    RunSpec run;
    run.args = {"--to-text", "big.tlg"};
    run.stdout_to = "/dev/null";
    Outcome o = Tlgmake(dir, run);
    EXPECT_EQ(o.status, 0) << o.err;
    return o.peak_kb;
  };
  const long small = peak(20000), large = peak(2000000);
  EXPECT_GT(small, 0);
  EXPECT_LT(large - small, 8 * 1024) << small << " kB, then " << large << " kB";

  // And such text read back: 3 million segments, 54 MB.
  std::string text;
  for (int i = 0; i < 3000000; ++i) text += "> 1001\n1 2\n1 3 2\n";
  dir.Write("big.txt", text);
  RunSpec small_run, large_run;
  small_run.args = {"-o", "small.tlg", "-"};
  small_run.input = text.substr(0, 180000);
  large_run.args = {"-o", "large.tlg", "big.txt"};
  const Outcome a = Tlgmake(dir, small_run), b = Tlgmake(dir, large_run);
  ASSERT_EQ(a.status, 0) << a.err;
  ASSERT_EQ(b.status, 0) << b.err;
  EXPECT_EQ(std::filesystem::file_size(dir.path() / "large.tlg"), 3000000u * 2 * 6);
  EXPECT_LT(b.peak_kb - a.peak_kb, 8 * 1024) << a.peak_kb << " kB, then " << b.peak_kb << " kB";
}

TEST(Tlgmake, RejectsWrongUsageWithStatus2) {
  const std::vector<std::string> cases[] = {
      {"in.txt"},                                   // no output
      {"-o", "out.tlg"},                            // no input
      {"-o", "out.tlg", "--code", "5", "in.txt"},   // header codes start at 6
      {"-o", "out.tlg", "--code", "32768", "in.txt"},
      {"-o", "out.tlg", "--level", "0", "in.txt"},
      {"-o", "out.tlg", "--level", "6", "in.txt"},
      {"-o", "out.tlg", "--level"},
      {"-o", "out.tlg", "--max-level", "0", "in.txt"},
      {"-o", "out.tlg", "--levels", "given", "in.txt"},
      {"-o", "out.tlg", "-", "-"},
      {"-o", "-", "in.txt"},
      {"--to-text", "a.tlg", "in.txt"},
      {"--to-text", "a.tlg", "--levels", "auto"},
      {"--to", "GPKG", "out.gpkg"},
      {"--to", "GPKG"},
      {"--to", "GPKG", "out.gpkg", "a.tlg", "-o", "out.tlg"},
  };
  TempDir dir;
  dir.Write("in.txt", "1 2\n");
  for (const auto& args : cases) {
    Outcome r = Tlgmake(dir, args);
    EXPECT_EQ(r.status, 2) << args[args.size() - 1];
    EXPECT_EQ(r.err.substr(r.err.size() - 13), "(try --help)\n") << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;  // one line
    EXPECT_FALSE(dir.Exists("out.tlg"));
  }
  Outcome r = Tlgmake(dir, {"-o", "out.tlg", "--frobnicate", "in.txt"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "tlgmake: unknown argument '--frobnicate' (try --help)\n");
  r = Tlgmake(dir, {"-\x1b"});
  EXPECT_EQ(r.err, "tlgmake: unknown argument '-?' (try --help)\n");

  Outcome help = Tlgmake(dir, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("usage: tlgmake -o OUT.tlg", 0), 0u);
  EXPECT_EQ(help.err, "");
  Outcome version = Tlgmake(dir, {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "tlgmake (terralog) " TERRALOG_VERSION "\n");

  // A full disk under the help is a reported failure.
  for (const char* arg : {"--help", "--version"}) {
    RunSpec run;
    run.args = {arg};
    run.stdout_to = "/dev/full";
    r = Tlgmake(dir, run);
    EXPECT_EQ(r.status, 1) << arg;
    EXPECT_EQ(r.err, "tlgmake: standard output: No space left on device\n");
  }
}

TEST(Tlgmake, WritesAMapDataFileBackAsTextThatConvertsToTheSameBytes) {
  TempDir dir;
  const std::string tlg = Records({
      {1001, 3000, -4500},
      {1, 3001, -4499},
      {4, -1, 1},
      {2003, -5400, 10800},
      {4001, 5400, -10800},
      {5, 2, 3},
  });
  dir.Write("map.tlg", tlg);
  Outcome r = Tlgmake(dir, {"--to-text", "map.tlg"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "> 1001\n-75.000000 50.000000\n-74.983333 50.016667 1\n0.016667 -0.016667 4\n"
            "> 2003\n180.000000 -90.000000\n"
            "> 4001\n-180.000000 90.000000\n0.050000 0.033333 5\n");
  dir.Write("map.txt", r.out);
  r = Tlgmake(dir, {"-o", "again.tlg", "map.txt"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(dir.Read("again.tlg"), tlg);

  // Points before the first header get a bare '>'; a trailing fragment is
  // not a record and is said to be dropped. -o writes the text to a file.
  dir.Write("loose.tlg", Records({{2, 60, 120}, {7, 0, 0}}) + "xy");
  r = Tlgmake(dir, {"--to-text", "loose.tlg", "-o", "loose.txt"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "tlgmake: loose.tlg: warning: last 2 bytes are not a whole record; ignored\n");
  EXPECT_EQ(dir.Read("loose.txt"), ">\n2.000000 1.000000 2\n> 7\n0.000000 0.000000\n");

  RunSpec full;
  full.args = {"--to-text", "map.tlg"};
  full.stdout_to = "/dev/full";
  r = Tlgmake(dir, full);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "tlgmake: standard output: No space left on device\n");

  r = Tlgmake(dir, {"--to-text", "missing.tlg"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "tlgmake: missing.tlg: No such file or directory\n");
}

TEST(Tlgmake, RoundTripsTheWorldMapThroughTextByteForByte) {
  TempDir dir;
  Outcome r = Tlgmake(dir, {"--to-text", WORLD_TLG, "-o", "world.txt"});
  ASSERT_EQ(r.status, 0) << r.err;
  r = Tlgmake(dir, {"-o", "world.tlg", "world.txt"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(dir.Read("world.tlg") == ReadFile(WORLD_TLG));
}

struct Implausible {
  MapRecord record;
  std::string problem;
};

TEST(Tlgmake, RefusesToWriteOutWhatIsNoMapDataFileUnlessForced) {
  const Implausible cases[] = {
      {{0, 0, 0}, "detail code 0 is below 1"},
      {{-7, 0, 0}, "detail code -7 is below 1"},
      {{1, 5401, 0}, "latitude 5401 minutes is beyond 90 degrees"},
      {{1, -5401, 0}, "latitude -5401 minutes is beyond 90 degrees"},
      {{1, 0, 10801}, "longitude 10801 minutes is beyond 180 degrees"},
      {{1001, 0, -32768}, "longitude -32768 minutes is beyond 180 degrees"},
  };
  for (const Implausible& c : cases) {
    TempDir dir;
    dir.Write("map.tlg", Records({{1001, 0, 0}, {1, 1, 1}, c.record, {1, 2, 2}}));
    const std::string message =
        "tlgmake: map.tlg: record 3: " + c.problem + "; not a map data file? (--force converts it anyway)\n";
    for (const auto& args : {std::vector<std::string>{"--to-text", "map.tlg"},
                             std::vector<std::string>{"--to-text", "map.tlg", "-o", "map.txt"},
                             std::vector<std::string>{"--to", "GPKG", "map.gpkg", "map.tlg"}}) {
      Outcome r = Tlgmake(dir, args);
      EXPECT_EQ(r.status, 1) << args.back();
      EXPECT_EQ(r.err, message);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(AllNames(dir), std::vector<std::string>{"map.tlg"});
      std::vector<std::string> forced = args;
      forced.push_back("--force");
      r = Tlgmake(dir, forced);
      EXPECT_EQ(r.status, 0) << r.err;
      std::filesystem::remove(dir.path() / "map.txt");
      std::filesystem::remove(dir.path() / "map.gpkg");
    }
  }
  // The file is no map data at all: a text file.
  TempDir dir;
  dir.Write("notes.txt", "Shopping: eggs, milk\n");
  Outcome r = Tlgmake(dir, {"--to-text", "notes.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.rfind("tlgmake: notes.txt: record 1: ", 0), 0u) << r.err;
}

}  // namespace

namespace {

using namespace tlgmake_test;

TEST(Tlgmake, FindsABareMapNameAsTheProgramsDoAndShowsProgressWhenAsked) {
  TempDir dir;
  std::filesystem::create_directory(dir.path() / "maps");
  dir.Write("maps/coast.tlg", Records({{1000, 120, 60}, {1, 180, 60}}));
  testing_support::RunOptions o;
  o.args = {"--to-text", "coast.tlg"};
  o.env = {{"TERRALOG_MAPS", dir.At("nowhere") + "::" + dir.At("maps")}};
  testing_support::RunResult r = testing_support::RunProgram(TLGMAKE_EXE, dir.path(), "", o);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "> 1000\n1.000000 2.000000\n1.000000 3.000000 1\n");
  // One in the current directory wins; a name with a '/' is taken as it is.
  dir.Write("coast.tlg", Records({{2000, 0, 0}}));
  r = testing_support::RunProgram(TLGMAKE_EXE, dir.path(), "", o);
  EXPECT_EQ(r.out, "> 2000\n0.000000 0.000000\n");
  o.args = {"--to-text", "./gone/coast.tlg"};
  r = testing_support::RunProgram(TLGMAKE_EXE, dir.path(), "", o);
  EXPECT_EQ(r.status, 1);

  // Progress: asked for, it shows on standard error; by default not off a
  // terminal.
  dir.Write("in.txt", "1 2\n1 3\n");
  Outcome p = Tlgmake(dir, {"-o", "p.tlg", "--progress", "in.txt"});
  ASSERT_EQ(p.status, 0) << p.err;
  EXPECT_NE(p.err.find("\rtlgmake: in.txt: 100%"), std::string::npos) << p.err;
  p = Tlgmake(dir, {"-o", "p.tlg", "in.txt"});
  EXPECT_EQ(p.err, "");
}

}  // namespace
