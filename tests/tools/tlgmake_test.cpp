// Whole runs of tlgmake on small fixtures.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/common/run_program.h"

namespace {

using testing_support::Records;
using testing_support::TempDir;

using Outcome = testing_support::RunResult;

// Runs tlgmake with `args` in `dir`, standard input from `input`, standard
// output captured, or written to `out` (a file of `dir`, or a device).
Outcome Tlgmake(const TempDir& dir, std::vector<std::string> args, const std::string& input = "",
                const char* out = nullptr) {
  testing_support::RunOptions o;
  o.args = std::move(args);
  if (out != nullptr) {
    o.how = testing_support::Stdout::ToFile;
    o.stdout_file = out;
  }
  return testing_support::RunProgram(TLGMAKE_EXE, dir.path(), input, o);
}

// The names in `dir` other than the run's own files.
std::vector<std::string> Listing(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    std::string n = e.path().filename().string();
    if (n[0] != '.') names.push_back(n);
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(Tlgmake, ConvertsMultiSegmentText) {
  TempDir dir;
  dir.Write("lines.txt",
            "# leading comment\n"
            "1.5 2.25\n"             // before any '>': a segment of its own
            "1.504 2.2504\n"         // same minutes after rounding: dropped
            "\n"
            "> Shore Bin # 1, Level 1\n"
            "  -0.025\t-0.0125  17\n"  // half minutes round away; extra column ignored
            "0.5,0.5\r\n"            // commas, CRLF
            "0.5 0.5\n"
            "0.51 0.5\n"
            ">\n"
            ">\n"                    // an empty segment writes nothing
            "180 90\n"               // one point: still a header
            "> 2003\n"               // a bare code is the header's code
            "190 -90\n"              // 190 is -170
            "-180 0\n"
            "360 0\n");              // 360 is 0
  Outcome r = Tlgmake(dir, {"--code", "1001", "--level", "3", "-o", "out.tlg", "lines.txt"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(dir.Read("out.tlg"), Records({
                                     {1001, 135, 90},
                                     {1001, -1, -2},
                                     {3, 30, 30},
                                     {3, 30, 31},
                                     {1001, 5400, 10800},
                                     {2003, -5400, -10200},
                                     {3, 0, -10800},
                                     {3, 0, 0},
                                 }));
  EXPECT_EQ(Listing(dir), (std::vector<std::string>{"lines.txt", "out.tlg"}));
}

TEST(Tlgmake, AppliesCodeAndLevelToTheInputsThatFollowThem) {
  TempDir dir;
  dir.Write("a.txt", "0 0\n0 1\n");
  dir.Write("b.txt", "1 0\n1 1\n");
  Outcome r = Tlgmake(dir, {"-o", "out.tlg", "a.txt", "--code=2001", "--level=4", "b.txt", "-",
                        "--level", "2"},
                  "> 4001\n2 0\n2 1\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(dir.Read("out.tlg"), Records({
                                     {1000, 0, 0},
                                     {1, 60, 0},
                                     {2001, 0, 60},
                                     {4, 60, 60},
                                     {4001, 0, 120},
                                     {4, 60, 120},
                                 }));
}

TEST(Tlgmake, ConvertsGeoJson) {
  TempDir dir;
  dir.Write("map.geojson", R"({"type": "FeatureCollection", "features": [
    {"type": "Feature", "properties": {}, "geometry":
      {"type": "LineString", "coordinates": [[1, 2], [1.0001, 2.0001, 30], [1.5, 2]]}},
    {"type": "Feature", "properties": null, "geometry": null},
    {"type": "Feature", "geometry": {"type": "MultiLineString",
      "coordinates": [[[0, 0], [0, 0.5]], [[3, 3]]]}},
    {"type": "Feature", "geometry": {"type": "Polygon",
      "coordinates": [[[0, 0], [1, 0], [1, 1], [0, 0]], [[0.2, 0.2], [0.3, 0.2], [0.2, 0.2]]]}},
    {"type": "Feature", "geometry": {"type": "MultiPolygon",
      "coordinates": [[[[10, 10], [11, 10], [10, 10]]], [[[190, -10], [-170, -11]]]]}},
    {"type": "Feature", "geometry": {"type": "GeometryCollection", "geometries": [
      {"type": "Point", "coordinates": [-1, -1]},
      {"type": "MultiPoint", "coordinates": [[5, 5], [5e0, 6]]}]}}
  ]})");
  Outcome r = Tlgmake(dir, {"--code", "1002", "-o", "out.tlg", "map.geojson"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(dir.Read("out.tlg"),
            Records({
                {1002, 120, 60}, {1, 120, 90},                                // LineString
                {1002, 0, 0}, {1, 30, 0}, {1002, 180, 180},                  // MultiLineString
                {1002, 0, 0}, {1, 0, 60}, {1, 60, 60}, {1, 0, 0},            // outer ring
                {1002, 12, 12}, {1, 12, 18}, {1, 12, 12},                    // hole
                {1002, 600, 600}, {1, 600, 660}, {1, 600, 600},              // MultiPolygon
                {1002, -600, -10200}, {1, -660, -10200},
                {1002, -60, -60}, {1002, 300, 300}, {1002, 360, 300},        // points
            }));
  // A bare geometry is a document too, also after a byte order mark.
  dir.Write("line.json", "\xEF\xBB\xBF" R"( {"coordinates": [[0, 0], [0, 1]], "type": "LineString"})");
  r = Tlgmake(dir, {"-o", "line.tlg", "line.json"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(dir.Read("line.tlg"), Records({{1000, 0, 0}, {1, 60, 0}}));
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
      {"b.json", "{\"type\": \"LineString\",\n \"coordinates\": [[1, 2],\n [3 4]]}",
       "tlgmake: b.json:3: not valid JSON: syntax error while parsing array - unexpected number "
       "literal; expected ']'\n"},
      {"b.json", "{\"type\": \"LineString\",\n \"coordinates\": [[1, 2], [3, \"4\"]]}",
       "tlgmake: b.json:2: position holds a string, expected a number\n"},
      {"b.json", "{\"type\": \"LineString\", \"coordinates\":\n [[1, 2], [3]]}",
       "tlgmake: b.json:2: a position must be an array [lon, lat]\n"},
      {"b.json", "{\"type\": \"Polygon\", \"coordinates\": [\n[[1, 2], [3, -91]]]}",
       "tlgmake: b.json:2: latitude -91 is out of range (-90 to 90 degrees)\n"},
      {"b.json", "{\n  \"type\": \"Circle\", \"coordinates\": []}",
       "tlgmake: b.json:1: unknown geometry type \"Circle\"\n"},
      {"b.json", "{\"type\": \"FeatureCollection\", \"features\": [\n {\"type\": \"Feature\"}]}",
       "tlgmake: b.json:2: a Feature has no \"geometry\"\n"},
      {"b.json", "{\"coordinates\": []}", "tlgmake: b.json:1: a GeoJSON object has no \"type\"\n"},
      {"b.json", "{\"type\": \"LineString\"}",
       "tlgmake: b.json:1: a LineString has no \"coordinates\"\n"},
  };
  for (const BadInput& c : cases) {
    TempDir dir;
    dir.Write(c.name, c.content);
    dir.Write("good.txt", "0 0\n0 1\n");
    Outcome r = Tlgmake(dir, {"-o", "out.tlg", "good.txt", c.name});
    EXPECT_EQ(r.status, 1) << c.content;
    EXPECT_EQ(r.err, c.message);
    EXPECT_EQ(Listing(dir), (std::vector<std::string>{c.name, "good.txt"})) << c.content;
  }
  TempDir dir;
  dir.Write("good.txt", "0 0\n");
  Outcome r = Tlgmake(dir, {"-o", "out.tlg", "good.txt", "missing.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "tlgmake: missing.txt: No such file or directory\n");
  EXPECT_FALSE(dir.Exists("out.tlg"));
}

TEST(Tlgmake, LeavesAnExistingOutputAloneWhenItFails) {
  TempDir dir;
  dir.Write("out.tlg", "old");
  dir.Write("bad.txt", "1 2 \n1 x\n");
  Outcome r = Tlgmake(dir, {"-o", "out.tlg", "bad.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "tlgmake: bad.txt:2: latitude \"x\" is not a decimal number\n");
  EXPECT_EQ(dir.Read("out.tlg"), "old");

  // The rename fails (the output is a directory): the temporary file goes.
  dir.Write("good.txt", "1 2\n");
  std::filesystem::create_directory(dir.path() / "sub.tlg");
  r = Tlgmake(dir, {"-o", "sub.tlg", "good.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "tlgmake: sub.tlg: Is a directory\n");
  r = Tlgmake(dir, {"-o", "nodir/out.tlg", "good.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "tlgmake: nodir/out.tlg: No such file or directory\n");
  EXPECT_EQ(Listing(dir), (std::vector<std::string>{"bad.txt", "good.txt", "out.tlg", "sub.tlg"}));
  EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "sub.tlg"));
}

TEST(Tlgmake, RefusesToOverwriteOneOfItsInputs) {
  TempDir dir;
  dir.Write("in.txt", "1 2\n");
  std::filesystem::create_symlink("in.txt", dir.path() / "link.txt");
  for (const char* out : {"in.txt", "./in.txt", "link.txt"}) {
    Outcome r = Tlgmake(dir, {"-o", out, "in.txt"});
    EXPECT_EQ(r.status, 1) << out;
    EXPECT_EQ(r.err, std::string("tlgmake: ") + out + ": is also an input; not overwritten\n");
  }
  Outcome r = Tlgmake(dir, {"--to-text", "in.txt", "-o", "link.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(dir.Read("in.txt"), "1 2\n");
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
      {"-o", "out.tlg", "--frobnicate", "in.txt"},
      {"-o", "out.tlg", "-", "-"},
      {"--to-text", "a.tlg", "in.txt"},
  };
  TempDir dir;
  dir.Write("in.txt", "1 2\n");
  for (const auto& args : cases) {
    Outcome r = Tlgmake(dir, args);
    EXPECT_EQ(r.status, 2) << args[args.size() - 1];
    EXPECT_NE(r.err.find("try 'tlgmake --help'"), std::string::npos);
    EXPECT_FALSE(dir.Exists("out.tlg"));
  }
  Outcome help = Tlgmake(dir, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("usage: tlgmake -o OUT.tlg", 0), 0u);
}

TEST(Tlgmake, WritesAMapDataFileBackAsTextThatConvertsToTheSameBytes) {
  TempDir dir;
  const std::string tlg = Records({
      {1001, 3000, -4500},
      {1, 3001, -4499},
      {1, -1, 1},
      {2003, -5400, 10800},
      {4001, 5400, -10800},
      {1, 2, 3},
  });
  dir.Write("map.tlg", tlg);
  Outcome r = Tlgmake(dir, {"--to-text", "map.tlg"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "> 1001\n-75.000000 50.000000\n-74.983333 50.016667\n0.016667 -0.016667\n"
            "> 2003\n180.000000 -90.000000\n"
            "> 4001\n-180.000000 90.000000\n0.050000 0.033333\n");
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
  EXPECT_EQ(dir.Read("loose.txt"), ">\n2.000000 1.000000\n> 7\n0.000000 0.000000\n");

  r = Tlgmake(dir, {"--to-text", "map.tlg"}, "", "/dev/full");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "tlgmake: standard output: No space left on device\n");

  r = Tlgmake(dir, {"--to-text", "missing.tlg"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "tlgmake: missing.tlg: No such file or directory\n");
}

}  // namespace
