// tlgmake on vector data sets made by OGR itself: every driver's lines come
// out as the expected records, maps go out and back byte for byte, and the
// levels of detail made by simplification keep their promises.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "mapdata/map_record.h"
#include "tests/tools/ogr_fixture.h"
#include "tests/tools/tlgmake_run.h"

namespace {

using namespace tlgmake_test;

// Turns raw file bytes into records, one for each full kMapRecordSize bytes. A shorter tail is
// dropped without an error, so a check on the decoded list alone cannot tell a cut-off file from a
// whole one.
std::vector<MapRecord> Decode(const std::string& bytes) {
  std::vector<MapRecord> out;
  for (size_t i = 0; i + kMapRecordSize <= bytes.size(); i += kMapRecordSize)
    out.push_back(DecodeMapRecord(reinterpret_cast<const unsigned char*>(bytes.data()) + i));
  return out;
}

TEST(TlgmakeOgr, ReadsAShapefileWithCodeAndLevelFields) {
  TempDir dir;
  MakeDataSet("ESRI Shapefile", dir.At("roads.shp"),
              {{"roads", 4326, {"code", "lev"},
                {{"LINESTRING (1 2,1.0001 2.0001,1.5 2)", {{"code", 1002}, {"lev", 3}}},
                 {"MULTILINESTRING ((0 0,0 0.5),(3 3,3 3.5))", {{"code", 2001}, {"lev", 4}}},
                 {"LINESTRING (190 -10,-170 -11)", {{"code", 4001}, {"lev", 1}}}}}});
  // Codes and levels come from the fields of each feature here, so the three features also show
  // that one feature's values do not carry over to the next.
  Outcome r = Tlgmake(dir, {"-o", "out.tlg", "--code-field", "code", "--level-field", "lev",
                            "roads.shp"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // A record holds latitude before longitude, in sixtieths of a degree, while the input gives x
  // first: (1 2) becomes 120, 60. The point (1.0001 2.0001) lands on 120, 60 as well, so it
  // repeats its predecessor and is left out. Both parts of the multi-line start with their own
  // 2001 header, and longitude 190 is wrapped to -170, which gives -10200.
  EXPECT_EQ(dir.Read("out.tlg"), Records({
                                     {1002, 120, 60}, {3, 120, 90},
                                     {2001, 0, 0}, {4, 30, 0}, {2001, 180, 180}, {4, 210, 180},
                                     {4001, -600, -10200}, {1, -660, -10200},
                                 }));
  // Every file of the data set is an input, not only the one named.
  const std::string dbf = dir.Read("roads.dbf");
  // The command names only roads.shp as input, yet the output name matches the attribute file that
  // belongs to it. The run must stop before writing, which the comparison with the bytes saved
  // beforehand confirms.
  r = Tlgmake(dir, {"-o", "roads.dbf", "roads.shp"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "tlgmake: roads.dbf: is also an input; not overwritten\n");
  EXPECT_EQ(dir.Read("roads.dbf"), dbf);
}

TEST(TlgmakeOgr, ReadsTheLayersOfAGeoPackageChosenByNameAndFilter) {
  TempDir dir;
  MakeDataSet("GPKG", dir.At("map.gpkg"),
              {{"shore", 4326, {"code"},
                {{"POLYGON ((0 0,1 0,1 1,0 0),(0.2 0.2,0.3 0.2,0.2 0.2))", {{"code", 1001}}},
                 {"POINT (5 5)", {{"code", 1001}}},
                 {"", {{"code", 1001}}},
                 {"MULTIPOLYGON (((10 10,11 10,10 10)),((20 20,21 20,20 20)))", {{"code", 1002}}},
                 {"LINESTRING EMPTY", {{"code", 1002}}},
                 {"GEOMETRYCOLLECTION (MULTIPOINT (1 1,2 2),LINESTRING (0 0,0 1))",
                  {{"code", 1003}}}}},
               {"rivers", 4326, {"code"},
                {{"LINESTRING (0 0,0 2)", {{"code", 2001}}},
                 {"CIRCULARSTRING (0 0,1 1,2 0)", {{"code", 2002}}}}}});
  // Expected records for the shore layer, with 1 as the level of the points after a header because
  // no level is given. Polygon rings keep their closing point, so the outer ring of four positions
  // gives four records. The feature without a geometry and the empty line string leave no record;
  // they are the two that the note on standard error counts.
  const std::vector<MapRecord> shore = {
      {1001, 0, 0},    {1, 0, 60},   {1, 60, 60},   {1, 0, 0},    // outer ring
      {1001, 12, 12},  {1, 12, 18},  {1, 12, 12},                 // hole
      {1001, 300, 300},                                           // a point: a lone header
      {1002, 600, 600}, {1, 600, 660}, {1, 600, 600},             // first polygon
      {1002, 1200, 1200}, {1, 1200, 1260}, {1, 1200, 1200},       // second
      {1003, 60, 60},  {1003, 120, 120},                          // the collection's points
      {1003, 0, 0},    {1, 60, 0},                                // and its line
  };
  const std::vector<MapRecord> river = {{2001, 0, 0}, {1, 120, 0}};

  // With no --layer, both layers are read in the order they were made, shore before rivers.
  Outcome r = Tlgmake(dir, {"-o", "all.tlg", "--code-field=code", "map.gpkg"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "tlgmake: map.gpkg: note: 2 empty geometries skipped\n");
  const std::vector<MapRecord> all = Decode(dir.Read("all.tlg"));
  // This must be fatal: the iterator range and the index used below reach shore.size() + 2, and
  // they are valid only if there are more records than the two lists hold together. The 2 in those
  // expressions is the size of river.
  ASSERT_GT(all.size(), shore.size() + river.size());
  EXPECT_EQ(Records(std::vector<MapRecord>(all.begin(), all.begin() + shore.size() + 2)),
            Records([&] {
              std::vector<MapRecord> v = shore;
              v.insert(v.end(), river.begin(), river.end());
              return v;
            }()));
  // The arc is a line of many points from (0, 0) over (1, 1) to (2, 0).
  const MapRecord arc = all[shore.size() + 2];
  EXPECT_EQ(arc.code, 2002);
  EXPECT_EQ(all.back().lat, 0);
  EXPECT_EQ(all.back().lon, 120);
  // How many points the arc is broken into is left open; the test fixes just its header code, its
  // end point and a lower bound on its records.
  EXPECT_GT(all.size() - shore.size() - 2, 10u);

  // The filter drops the arc, whose code is 2002, so that only the straight river with code 2001
  // remains.
  r = Tlgmake(dir, {"-o", "rivers.tlg", "--layer", "rivers", "--where", "code < 2002",
                    "--code-field", "code", "map.gpkg"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(dir.Read("rivers.tlg"), Records(river));

  // Faults name the data set, layer and feature.
  const std::vector<std::string> bad[] = {
      {"--layer", "lakes", "map.gpkg"},
      {"--code-field", "name", "map.gpkg"},
      {"--layer", "rivers", "--where", "code >", "map.gpkg"},
      {"--layer", "rivers", "--where", "code > 5000", "map.gpkg"},
  };
  // Paired with the argument lists above by index, so a new case needs an entry at the same place
  // in both arrays. The third text stops at the opening parenthesis, which leaves the detail that
  // follows it unchecked.
  const std::string messages[] = {
      "tlgmake: map.gpkg: no layer \"lakes\"\n",
      "tlgmake: map.gpkg: layer shore: no field \"name\"\n",
      "tlgmake: map.gpkg: layer rivers: cannot be read with --where code > (",
      "tlgmake: map.gpkg: no lines in it; nothing written\n",
  };
  for (size_t i = 0; i < std::size(bad); ++i) {
    std::vector<std::string> args = {"-o", "bad.tlg"};
    args.insert(args.end(), bad[i].begin(), bad[i].end());
    r = Tlgmake(dir, args);
    EXPECT_EQ(r.status, 1);
    // Only the start of the error output is compared, cut to the length of the expected text.
    EXPECT_EQ(r.err.substr(0, messages[i].size()), messages[i]);
    EXPECT_FALSE(dir.Exists("bad.tlg"));
  }
}

TEST(TlgmakeOgr, TransformsAProjectedLayerToLongitudeAndLatitude) {
  TempDir dir;
  // Web Mercator metres of (0, 0), (10 E, 0) and (10 E, 45 N).
  MakeDataSet("GPKG", dir.At("metric.gpkg"),
              {{"lines", 3857, {},
                {{"LINESTRING (0 0,1113194.9079327357 0,1113194.9079327357 5621521.486192066)",
                  {}}}}});
  // The code goes to the first record of the line and the level to the points after it. Ten
  // degrees must come out as 600 and 45 degrees as 2700, which needs the metres turned into
  // degrees first.
  Outcome r = Tlgmake(dir, {"-o", "out.tlg", "--code", "4001", "--level", "2", "metric.gpkg"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(dir.Read("out.tlg"), Records({{4001, 0, 0}, {2, 0, 600}, {2, 2700, 600}}));
}

TEST(TlgmakeOgr, ReadsKmlAndGeoJsonSeq) {
  struct Case {
    const char* driver;
    const char* file;
  };
  // The same two features go through four drivers and must give identical records. A fatal failure
  // leaves the whole test, so the drivers after the failing one are then not tried.
  for (const Case& c : {Case{"KML", "lines.kml"}, Case{"GeoJSONSeq", "lines.geojsons"},
                        Case{"GeoJSON", "lines.geojson"}, Case{"FlatGeobuf", "lines.fgb"}}) {
    TempDir dir;
    MakeDataSet(c.driver, dir.At(c.file),
                {{"lines", 4326, {},
                  {{"LINESTRING (-75 50,-74.983333 50.016667)", {}},
                   {"POLYGON ((0 0,0.5 0,0 0.5,0 0))", {}}}}});
    Outcome r = Tlgmake(dir, {"-o", "out.tlg", "--code", "1004", c.file});
    ASSERT_EQ(r.status, 0) << c.driver << ": " << r.err;
    // The near-minute values show rounding to the nearest unit: -74.983333 times 60 is -4498.99998
    // and must become -4499, where cutting toward zero would give -4498.
    EXPECT_EQ(dir.Read("out.tlg"), Records({{1004, 3000, -4500}, {1, 3001, -4499},
                                            {1004, 0, 0}, {1, 0, 30}, {1, 30, 0}, {1, 0, 0}}))
        << c.driver;
  }
}

TEST(TlgmakeOgr, RefusesFeaturesThatGiveNoMapDataNamingTheFeature) {
  TempDir dir;
  MakeDataSet("GPKG", dir.At("bad.gpkg"),
              {{"lines", 4326, {"code"},
                {{"LINESTRING (0 0,0 1)", {{"code", 1001}}},
                 {"LINESTRING (0 0,0 91)", {{"code", 1001}}},
                 {"LINESTRING (0 0,0 1)", {{"code", 5}}},
                 {"LINESTRING (0 0,0 1)", {}}}},
               {"empty", 4326, {}, {{"POINT EMPTY", {}}, {"", {}}}}});
  dir.Write("broken.geojson", "{\"type\": \"LineString\",");
  // The cases step through the faults of one layer. Feature 2 has latitude 91 and stops the first
  // run; the second filters it out by fid to reach feature 3, whose code 5 is below the lowest
  // allowed code, 6; the third selects feature 4, which has no code. Feature 1 is valid, so the
  // first two cases also show that good lines before a fault do not lead to an output file.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--layer", "lines", "bad.gpkg"},
       "tlgmake: bad.gpkg: layer lines, feature 2: point 2 (0, 91) is out of range (longitude "
       "-360 to 360, latitude -90 to 90 degrees)\n"},
      {{"--layer", "lines", "--where", "fid <> 2", "--code-field", "code", "bad.gpkg"},
       "tlgmake: bad.gpkg: layer lines, feature 3: field \"code\" is 5, not 6 to 32767\n"},
      {{"--layer", "lines", "--where", "fid = 4", "--code-field", "code", "bad.gpkg"},
       "tlgmake: bad.gpkg: layer lines, feature 4: field \"code\" has no value\n"},
      {{"--layer", "empty", "bad.gpkg"},
       "tlgmake: bad.gpkg: no lines in it (2 empty geometries skipped); nothing written\n"},
      {{"broken.geojson"}, "tlgmake: broken.geojson: not line data that tlgmake reads"},
  };
  for (const auto& [args, message] : cases) {
    std::vector<std::string> all = {"-o", "out.tlg"};
    all.insert(all.end(), args.begin(), args.end());
    Outcome r = Tlgmake(dir, all);
    EXPECT_EQ(r.status, 1) << args.back();
    EXPECT_EQ(r.err.substr(0, message.size()), message);
    EXPECT_FALSE(dir.Exists("out.tlg"));
  }
}

TEST(TlgmakeOgr, RoundTripsTheWorldMapThroughOgrFormatsByteForByte) {
  const std::string world = ReadFile(WORLD_TLG);
  struct Case {
    const char* format;
    const char* file;
  };
  for (const Case& c : {Case{"GPKG", "world.gpkg"}, Case{"ESRI Shapefile", "world.shp"},
                        Case{"FlatGeobuf", "world.fgb"}}) {
    TempDir dir;
    // The map is exported first and the result read back, so a fault in either direction shows up
    // as a difference from the original bytes.
    Outcome r = Tlgmake(dir, {"--to", c.format, c.file, WORLD_TLG});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // No --level-field is given, so the levels have to come back with the geometry itself; only
    // the codes are read from a field.
    r = Tlgmake(dir, {"-o", "again.tlg", "--code-field", "code", c.file});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(dir.Read("again.tlg") == world) << c.format;
    // Neither run may leave a file behind with "tmp" in its name.
    for (const std::string& n : AllNames(dir)) EXPECT_EQ(n.find("tmp"), std::string::npos) << n;
  }
  // A format without M values keeps the lines but says the levels are lost.
  TempDir dir;
  Outcome r = Tlgmake(dir, {"--to", "GeoJSON", "world.json", WORLD_TLG});
  ASSERT_EQ(r.status, 0) << r.err;
  // Losing the levels is a note and not an error: the export still ends with status 0.
  EXPECT_EQ(r.err, "tlgmake: world.json: note: GeoJSON keeps no M values; the points' levels are lost\n");
  r = Tlgmake(dir, {"--to", "NoSuchFormat", "x.out", WORLD_TLG});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("tlgmake: --to: \"NoSuchFormat\" is not an OGR vector format", 0), 0u);
}

// The lines of a map: for each, its records.
std::vector<std::vector<MapRecord>> Lines(const std::vector<MapRecord>& recs) {
  std::vector<std::vector<MapRecord>> lines;
  for (const MapRecord& r : recs) {
    // A header starts a new line and is kept as its first record. The test for an empty list gives
    // records before the first header a line of their own, since back() on an empty vector is
    // undefined.
    if (IsSegmentHeader(r) || lines.empty()) lines.emplace_back();
    lines.back().push_back(r);
  }
  return lines;
}

TEST(TlgmakeOgr, LevelsFromSimplificationKeepEveryLinesEndsAndThinInOrder) {
  TempDir dir;
  // The map is turned into text once, and that text is the input for all five levels.
  ASSERT_EQ(Tlgmake(dir, {"--to-text", WORLD_TLG, "-o", "world.txt"}).status, 0);
  const auto world = Lines(Decode(ReadFile(WORLD_TLG)));
  size_t before = 0;
  for (int level = 1; level <= 5; ++level) {
    const std::string name = "max" + std::to_string(level) + ".tlg";
    Outcome r = Tlgmake(dir, {"-o", name, "--levels", "auto", "--max-level",
                              std::to_string(level), "world.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto thinned = Lines(Decode(dir.Read(name)));
    // Fatal because the loop below uses the same index for both lists. It also means that
    // simplification may not drop a whole line, however short.
    ASSERT_EQ(thinned.size(), world.size());
    size_t count = 0;
    for (size_t i = 0; i < world.size(); ++i) {
      const auto& a = world[i];
      const auto& b = thinned[i];
      ASSERT_FALSE(b.empty());
      // The header is the same record; the last point is the same place.
      EXPECT_EQ(Records({a.front()}), Records({b.front()}));
      EXPECT_EQ(a.back().lat, b.back().lat);
      EXPECT_EQ(a.back().lon, b.back().lon);
      // Thinned points are the original ones, in order, at most this level.
      size_t j = 0;
      // Starts at 1 because record 0 is the header, whose code field holds the line's code and not
      // a level. The search index j only moves forward, so a point that is out of order or not in
      // the original runs it to the end and fails the check.
      for (size_t k = 1; k < b.size(); ++k) {
        EXPECT_LE(b[k].code, level);
        while (j < a.size() && (a[j].lat != b[k].lat || a[j].lon != b[k].lon)) ++j;
        EXPECT_LT(j, a.size()) << "line " << i;
      }
      count += b.size();
    }
    // Strictly more records are required at each step, so a level that adds no point to the world
    // map fails. At level 5 the count must equal the original's, meaning that nothing is left out.
    EXPECT_GT(count, before) << "level " << level;
    before = count;
    if (level == 5) {
      EXPECT_EQ(count, ReadFile(WORLD_TLG).size() / kMapRecordSize);
    }
  }
  // Without --levels auto, --max-level leaves out points by their given
  // levels but keeps each line's last point.
  dir.Write("l.txt", "0 0\n0 1 3\n0 2 2\n0 3 4\n> 7\n1 1\n1 2 5\n");
  // Text lines give longitude, latitude and an optional level. In the first line, which gets the
  // default code 1000, the level 3 point is dropped and the level 2 point stays. The last point
  // stays although its level is 4, and it keeps that level. The second line keeps its level 5 end
  // in the same way.
  Outcome r = Tlgmake(dir, {"-o", "l.tlg", "--max-level", "2", "l.txt"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(dir.Read("l.tlg"),
            Records({{1000, 0, 0}, {2, 120, 0}, {4, 180, 0}, {7, 60, 60}, {5, 120, 60}}));
}

}  // namespace
