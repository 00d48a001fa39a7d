// The TLG plugin as GIS users meet it: GDAL's own ogrinfo and ogr2ogr load
// it from GDAL_DRIVER_PATH, read the shipped map, write map data files with
// the same bytes as tlgmake, and refuse what is not map data with GDAL's
// messages. The expected figures come from the file's bytes, decoded here.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "tests/common/run_program.h"
#include "tests/tools/ogr_fixture.h"

namespace {

using testing_support::RunOptions;
using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::TempDir;

RunResult Run(const TempDir& dir, const std::string& exe, std::vector<std::string> args,
              const std::string& input = "") {
  RunOptions o;
  o.args = std::move(args);
  o.env = {{"GDAL_DRIVER_PATH", PLUGIN_DIR}, {"CPL_DEBUG", std::nullopt}};
  // The sanitizer build's plugin needs their runtimes loaded first.
  if (std::string(CLIENT_PRELOAD) != "" && exe != TLGMAKE_EXE)
    o.env.insert(o.env.end(), {{"LD_PRELOAD", CLIENT_PRELOAD}, {"ASAN_OPTIONS", "detect_leaks=0"}});
  return RunProgram(exe, dir.path(), input, o);
}
RunResult Ogrinfo(const TempDir& dir, std::vector<std::string> args, const std::string& in = "") {
  return Run(dir, OGRINFO_EXE, std::move(args), in);
}
RunResult Ogr2ogr(const TempDir& dir, std::vector<std::string> args) {
  return Run(dir, OGR2OGR_EXE, std::move(args));
}
RunResult Tlgmake(const TempDir& dir, std::vector<std::string> args) {
  return Run(dir, TLGMAKE_EXE, std::move(args));
}

std::string World() {
  std::ifstream in(WORLD_TLG, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

int Word(const std::string& b, size_t at) {
  return static_cast<int16_t>(static_cast<unsigned char>(b[at]) |
                              static_cast<unsigned char>(b[at + 1]) << 8);
}

// What ogrinfo should say of a map: its segment headers and its extent.
struct Summary {
  long features = 0;
  int min_lat = 99999, max_lat = -99999, min_lon = 99999, max_lon = -99999;
};

Summary Summarise(const std::string& bytes) {
  Summary s;
  for (size_t at = 0; at + 6 <= bytes.size(); at += 6) {
    if (Word(bytes, at) > 5 || at == 0) ++s.features;
    const int lat = Word(bytes, at + 2), lon = Word(bytes, at + 4);
    s.min_lat = std::min(s.min_lat, lat);
    s.max_lat = std::max(s.max_lat, lat);
    s.min_lon = std::min(s.min_lon, lon);
    s.max_lon = std::max(s.max_lon, lon);
  }
  return s;
}

std::string Degrees(int minutes) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6f", minutes / 60.0);
  return buf;
}

TEST(GdalPlugin, OgrinfoSummarisesTheWorldMap) {
  TempDir dir;
  const std::string world = World();
  dir.Write("world.tlg", world);
  const Summary s = Summarise(world);
  ASSERT_EQ(s.features, 20152);  // the shipped map's segment headers

  const RunResult r = Ogrinfo(dir, {"-al", "-so", "world.tlg"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("using driver `TLG' successful"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Layer name: world\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Geometry: Measured Unknown (any)\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Feature Count: 20152\n"), std::string::npos) << r.out;
  const std::string extent = "Extent: (" + Degrees(s.min_lon) + ", " + Degrees(s.min_lat) +
                             ") - (" + Degrees(s.max_lon) + ", " + Degrees(s.max_lat) + ")\n";
  EXPECT_NE(r.out.find(extent), std::string::npos) << extent << r.out;
  EXPECT_NE(r.out.find("ID[\"EPSG\",4326]"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("code: Integer"), std::string::npos) << r.out;
  EXPECT_EQ(r.err, "");

  // A feature by its number, and OGR's generic filters over the layer.
  const RunResult one = Ogrinfo(dir, {"-q", "world.tlg", "world", "-fid", "20152"});
  ASSERT_EQ(one.status, 0) << one.err;
  EXPECT_NE(one.out.find("OGRFeature(world):20152\n"), std::string::npos) << one.out;
  long borders = 0;
  for (size_t at = 0; at + 6 <= world.size(); at += 6) borders += Word(world, at) == 4001;
  const RunResult where = Ogrinfo(dir, {"-so", "world.tlg", "world", "-where", "code = 4001"});
  EXPECT_NE(where.out.find("Feature Count: " + std::to_string(borders) + "\n"),
            std::string::npos)
      << where.out << where.err;
}

TEST(GdalPlugin, ReadsThroughGdalVirtualFiles) {
  TempDir dir;
  dir.Write("world.tlg", World());
  dir.Write("world.dat", World());
  ASSERT_EQ(std::system(("gzip -k " + dir.At("world.tlg")).c_str()), 0);
  struct Case {
    std::vector<std::string> args;
    std::string input;
  };
  const std::vector<Case> cases = {
      {{"-al", "-so", "/vsigzip/world.tlg.gz"}, ""},
      {{"-al", "-so", "TLG:/vsistdin/"}, World()},
      {{"-al", "-so", "TLG:world.dat"}, ""},  // the prefix takes any name
  };
  for (const Case& c : cases) {
    const RunResult r = Ogrinfo(dir, c.args, c.input);
    EXPECT_EQ(r.status, 0) << c.args.back() << r.err;
    EXPECT_NE(r.out.find("Feature Count: 20152\n"), std::string::npos) << c.args.back() << r.out;
  }
}

// A file is claimed only by its name and its first records; what is not
// map data gets GDAL's own refusal, and bad records later GDAL's error.
TEST(GdalPlugin, ClaimsOnlyMapDataAndReportsBadRecords) {
  TempDir dir;
  const std::string world = World();
  dir.Write("notes.tlg", "hello, world: a text file, not a map\n");
  dir.Write("world.dat", world);
  std::mt19937 random(26);
  std::string noise(4096, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  dir.Write("noise.tlg", noise);
  dir.Write("lines.geojson",
            R"({"type":"FeatureCollection","features":[{"type":"Feature","properties":{},)"
            R"("geometry":{"type":"LineString","coordinates":[[0,0],[1,1]]}}]})");
  for (const char* name : {"notes.tlg", "world.dat", "noise.tlg"}) {
    const RunResult r = Ogrinfo(dir, {"-so", name});
    EXPECT_EQ(r.status, 1) << name << r.out;
    EXPECT_NE(r.out.find("Unable to open datasource `" + std::string(name) + "'"),
              std::string::npos)
        << name << r.out;
  }
  const RunResult json = Ogrinfo(dir, {"-so", "lines.geojson"});
  EXPECT_NE(json.out.find("using driver `GeoJSON'"), std::string::npos) << json.out;

  // A whole first kilobyte and a bad record after it; a cut last record.
  dir.Write("bad.tlg", world.substr(0, 6000) + std::string(6, '\0') + world.substr(6000));
  dir.Write("cut.tlg", world.substr(0, 6003));
  dir.Write("empty.tlg", "");
  struct Case {
    const char* name;
    long count;
    const char* err;
  };
  const Case cases[] = {
      {"bad.tlg", -1,
       "ERROR 1: bad.tlg: record 1001: detail code 0 is below 1; not a map data file?\n"},
      {"cut.tlg", Summarise(world.substr(0, 6000)).features,
       "Warning 1: cut.tlg: last 3 bytes are not a whole record; ignored\n"},
      {"empty.tlg", 0, ""},
  };
  for (const Case& c : cases) {
    const RunResult r = Ogrinfo(dir, {"-al", "-so", c.name});
    EXPECT_EQ(r.status, 0) << c.name << r.err;
    EXPECT_NE(r.out.find("Feature Count: " + std::to_string(c.count) + "\n"), std::string::npos)
        << c.name << r.out;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << c.name << r.err;
  }
  // Reading the features stops at the bad record with the same error.
  const RunResult all = Ogrinfo(dir, {"-al", "-q", "bad.tlg"});
  EXPECT_EQ(all.status, 0) << all.err;
  EXPECT_NE(all.err.find("record 1001: detail code 0 is below 1"), std::string::npos) << all.err;
}

using tlgmake_test::FixtureLayer;
using tlgmake_test::MakeDataSet;

// ogr2ogr -f TLG with creation options gives what tlgmake -o gives with
// the same settings, from the world map (levels as M values) and from
// projected lines with code and level fields.
TEST(GdalPlugin, WritesTheBytesTlgmakeWrites) {
  TempDir dir;
  dir.Write("world.tlg", World());
  ASSERT_EQ(Tlgmake(dir, {"--to", "GPKG", "world.gpkg", "world.tlg"}).status, 0);
  MakeDataSet("GPKG", dir.At("roads.gpkg"),
              {FixtureLayer{"roads", 3857, {"kind", "lev"},
                            {{"LINESTRING (100000 200000,150000 260000,400000 -90000)",
                              {{"kind", 2001}, {"lev", 3}}},
                             {"POLYGON ((0 0,300000 0,300000 300000,0 0))",
                              {{"kind", 1002}, {"lev", 5}}},
                             {"MULTILINESTRING ((-1000000 5000000,-900000 5100000),"
                              "(2000000 -3000000,2100000 -3100000,2200000 -3000000))",
                              {{"kind", 4001}, {"lev", 2}}}}}});
  struct Case {
    const char* input;
    std::vector<std::string> dsco;  // as -dsco for ogr2ogr
    std::vector<std::string> flags;  // tlgmake's
  };
  const std::vector<Case> cases = {
      {"world.gpkg", {"CODE_FIELD=code"}, {"--code-field", "code"}},
      {"world.gpkg", {"CODE=2001", "LEVELS=AUTO"}, {"--code", "2001", "--levels", "auto"}},
      {"world.gpkg", {"CODE_FIELD=code", "MAX_LEVEL=1"}, {"--code-field", "code", "--max-level", "1"}},
      {"roads.gpkg", {"CODE_FIELD=kind", "LEVEL_FIELD=lev"},
       {"--code-field", "kind", "--level-field", "lev"}},
      {"roads.gpkg", {"LEVEL=4"}, {"--level", "4"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"-f", "TLG", "plugin.tlg", c.input};
    for (const std::string& o : c.dsco) args.insert(args.end(), {"-dsco", o});
    const RunResult p = Ogr2ogr(dir, args);
    ASSERT_EQ(p.status, 0) << p.err;
    std::vector<std::string> t = {"-o", "tlgmake.tlg"};
    t.insert(t.end(), c.flags.begin(), c.flags.end());
    t.push_back(c.input);
    const RunResult m = Tlgmake(dir, t);
    ASSERT_EQ(m.status, 0) << m.err;
    const std::string made = dir.Read("tlgmake.tlg");
    EXPECT_GT(made.size(), 0u);
    EXPECT_TRUE(dir.Read("plugin.tlg") == made) << c.input << " " << c.dsco[0];
  }
}

// Lines and one-record segments (Points) alike come back as they were.
TEST(GdalPlugin, RoundTripThroughAGeoPackageKeepsTheBytes) {
  TempDir dir;
  const std::string world = World();
  dir.Write("world.tlg", world);
  RunResult r = Ogr2ogr(dir, {"-f", "GPKG", "world.gpkg", "world.tlg"});
  ASSERT_EQ(r.status, 0) << r.err;
  r = Ogr2ogr(dir, {"-f", "TLG", "again.tlg", "world.gpkg", "-dsco", "CODE_FIELD=code"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(dir.Read("again.tlg") == world);
}

// A refused setting or feature leaves nothing written and an old file as
// it was; an input is never the output.
TEST(GdalPlugin, RefusesBadSettingsAndLeavesTheTargetAlone) {
  TempDir dir;
  dir.Write("world.tlg", World());
  ASSERT_EQ(Tlgmake(dir, {"--to", "GPKG", "world.gpkg", "world.tlg"}).status, 0);
  dir.Write("old.tlg", "old bytes!");
  std::filesystem::create_directory(dir.At("folder.tlg"));
  struct Case {
    std::vector<std::string> args;
    const char* err;
  };
  const std::vector<Case> cases = {
      {{"old.tlg", "world.gpkg", "-dsco", "CODE=5"},
       "TLG: CODE wants a whole number from 6 to 32767, not \"5\""},
      {{"old.tlg", "world.gpkg", "-dsco", "LEVELS=MANY"}, "TLG: LEVELS takes only AUTO"},
      {{"old.tlg", "world.gpkg", "-dsco", "CODE_FIELD=kind"},
       "old.tlg: layer world: no field \"kind\"; nothing is written"},
      {{"old.tlg", "world.gpkg", "-lco", "LEVEL=9"},
       "TLG: LEVEL wants a whole number from 1 to 5, not \"9\""},
      {{"folder.tlg", "world.gpkg"}, "folder.tlg: not a regular file; not overwritten"},
      // The same file by another name, open for reading as the input.
      {{"./world.tlg", "world.tlg"}, "./world.tlg: is also an input; not overwritten"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"-f", "TLG"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = Ogr2ogr(dir, args);
    EXPECT_NE(r.status, 0) << c.args[0];
    EXPECT_NE(r.err.find(c.err), std::string::npos) << c.err << "\n" << r.err;
  }
  EXPECT_EQ(dir.Read("old.tlg"), "old bytes!");
  EXPECT_TRUE(dir.Read("world.tlg") == World());
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

}  // namespace
