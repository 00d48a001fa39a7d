// tlgmake against what GIS tools make and expect: every output read back by
// ogrinfo (valid geometry, every feature), folders and file sets replaced
// whole, inputs never written over whatever GDAL name leads to them, OGR
// asked before the text reader, and the geometries and fields that used to
// crash or mislead it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "mapdata/map_record.h"
#include "tests/tools/ogr_fixture.h"
#include "tests/tools/tlgmake_run.h"

namespace {

using namespace tlgmake_test;
namespace fs = std::filesystem;

// Two lines and, between them, a segment of its header alone.
constexpr const char* kSmallText =
    "> 1001\n0 0\n0 1 2\n1 1 3\n> 2002\n5 5\n> 4001\n-170 -10\n-169 -10 1\n";

std::string Ogrinfo(const TempDir& dir, std::vector<std::string> args) {
  testing_support::RunOptions o;
  o.args = std::move(args);
  const testing_support::RunResult r = testing_support::RunProgram("/usr/bin/ogrinfo", dir.path(), "", o);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  return r.out;
}

// From ogrinfo's listing of every feature: how many there are, how many are
// points, and how many line strings have fewer than two points.
struct Listed {
  int features = 0, points = 0, short_lines = 0;
};
Listed ListFeatures(const std::string& ogrinfo_all) {
  Listed l;
  std::istringstream in(ogrinfo_all);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("OGRFeature(", 0) == 0) ++l.features;
    const size_t at = line.find_first_not_of(' ');
    if (at == std::string::npos || at == 0) continue;
    const std::string g = line.substr(at);
    if (g.rfind("POINT", 0) == 0) ++l.points;
    if (g.rfind("LINESTRING", 0) == 0 && g.find(',') == std::string::npos) ++l.short_lines;
  }
  return l;
}

TEST(TlgmakeGis, EveryOutputIsValidCompleteAndReadsBackOrIsRefused) {
  TempDir dir;
  dir.Write("small.txt", kSmallText);
  ASSERT_EQ(Tlgmake(dir, {"-o", "small.tlg", "small.txt"}).status, 0);
  const std::string small = dir.Read("small.tlg");
  struct Case {
    const char* format;  // "" guesses it from the name
    const char* out;
    bool keeps_m;        // reads back to the same bytes
    bool mixed;          // the lone header as a point (else as a feature without geometry)
  };
  const Case cases[] = {
      {"GPKG", "s.gpkg", true, true},          {"", "s.fgb", true, true},
      {"ESRI Shapefile", "s.shp", true, false}, {"CSV", "s.csv", true, true},
      {"OpenFileGDB", "s.gdb", true, false},    {"SQLite", "s.sqlite", true, true},
      {"MapInfo File", "s.tab", false, true},   {"LIBKML", "s.kml", false, true},
      {"GeoJSON", "s.geojson", false, true},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--to"};
    if (*c.format) args.push_back(c.format);
    args.insert(args.end(), {c.out, "small.tlg"});
    Outcome r = Tlgmake(dir, args);
    ASSERT_EQ(r.status, 0) << c.out << ": " << r.err;
    const Listed l = ListFeatures(Ogrinfo(dir, {"-ro", "-al", c.out}));
    EXPECT_EQ(l.features, 3) << c.out;
    EXPECT_EQ(l.short_lines, 0) << c.out;
    EXPECT_EQ(l.points, c.mixed ? 1 : 0) << c.out;
    r = Tlgmake(dir, {"-o", "back.tlg", "--code-field", "code", c.out});
    ASSERT_EQ(r.status, 0) << c.out << ": " << r.err;
    if (c.keeps_m) {
      EXPECT_TRUE(dir.Read("back.tlg") == small) << c.out;
    }
  }
  // GMT keeps neither mixed geometry nor features without it.
  Outcome r = Tlgmake(dir, {"--to", "GMT", "s.gmt", "small.tlg"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "tlgmake: s.gmt: note: OGR_GMT keeps no M values; the points' levels are lost\n"
                   "tlgmake: s.gmt: OGR_GMT keeps no segment of a header record alone (record 4 of "
                   "small.tlg) as valid geometry; nothing written\n");
  EXPECT_FALSE(dir.Exists("s.gmt"));
  // Formats that store no geometry are refused, leaving nothing behind.
  for (const char* format : {"ODS", "XLSX"}) {
    const std::string out = std::string("s.") + (format[0] == 'O' ? "ods" : "xlsx");
    r = Tlgmake(dir, {"--to", format, out, "small.tlg"});
    EXPECT_EQ(r.status, 1) << format;
    EXPECT_EQ(r.err, "tlgmake: " + out + ": " + format +
                         " stores no geometry, so no lines; nothing written\n");
    EXPECT_FALSE(dir.Exists(out));
  }
  for (const std::string& n : AllNames(dir)) EXPECT_EQ(n.find("tlgmake-"), std::string::npos) << n;
}

TEST(TlgmakeGis, PassesTheGisOptionsToOgr) {
  TempDir dir;
  MakeDataSet("GPKG", dir.At("two.gpkg"),
              {{"lines", 4326, {"code"},
                {{"LINESTRING (0 0,0 1)", {{"code", 1001}}},
                 {"LINESTRING (10 10,10 11)", {{"code", 2002}}}}}});
  const std::string second = Records({{2002, 600, 600}, {1, 660, 600}});
  for (const auto& args : {std::vector<std::string>{"--sql", "SELECT * FROM lines WHERE code = 2002"},
                           std::vector<std::string>{"--spat", "5", "5", "20", "20"}}) {
    std::vector<std::string> all = {"-o", "o.tlg", "two.gpkg", "--code-field", "code"};
    all.insert(all.end(), args.begin(), args.end());
    Outcome r = Tlgmake(dir, all);
    ASSERT_EQ(r.status, 0) << args[0] << ": " << r.err;
    EXPECT_EQ(dir.Read("o.tlg"), second) << args[0];
  }
  Outcome r = Tlgmake(dir, {"--to", "GPKG", "named.gpkg", "o.tlg", "--nln", "coast", "--lco", "FID=myid"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string info = Ogrinfo(dir, {"-ro", "-so", "named.gpkg", "coast"});
  EXPECT_NE(info.find("FID Column = myid"), std::string::npos) << info;
  r = Tlgmake(dir, {"--formats"});
  EXPECT_EQ(r.status, 0);
  for (const char* f : {"\n  GPKG ", "\n  ESRI Shapefile ", "\n  FlatGeobuf "})
    EXPECT_NE(r.out.find(f), std::string::npos) << f;
}

TEST(TlgmakeGis, AWriteStoppedByTheFileSizeLimitSaysSo) {
  // The library's own message would name some consequence ("no such table").
  TempDir dir;
  RunSpec run;
  run.args = {"--to", "GPKG", "lim.gpkg", WORLD_TLG};
  run.file_size_limit = 100 * 1024;
  Outcome r = Tlgmake(dir, run);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("tlgmake: lim.gpkg: ", 0), 0u) << r.err;
  const std::string reason = ": File too large\n";
  ASSERT_GE(r.err.size(), reason.size());
  EXPECT_EQ(r.err.substr(r.err.size() - reason.size()), reason) << r.err;
  EXPECT_TRUE(AllNames(dir).empty());
}

TEST(TlgmakeGis, FolderDataSetsGetAFoldersModeAndAreReplacedWhole) {
  TempDir dir;
  dir.Write("small.txt", kSmallText);
  ASSERT_EQ(Tlgmake(dir, {"-o", "small.tlg", "small.txt"}).status, 0);
  const mode_t mask = umask(022);
  umask(mask);
  for (const auto& [format, out] : {std::pair{"OpenFileGDB", "s.gdb"},
                                    std::pair{"ESRI Shapefile", "shapes"}}) {
    for (int run = 0; run < 2; ++run) {
      Outcome r = Tlgmake(dir, {"--to", format, out, "small.tlg"});
      ASSERT_EQ(r.status, 0) << out << " run " << run << ": " << r.err;
      struct stat st {};
      ASSERT_EQ(stat(dir.At(out).c_str(), &st), 0);
      EXPECT_TRUE(S_ISDIR(st.st_mode));
      EXPECT_EQ(st.st_mode & 07777, 0777u & ~mask) << out;
      EXPECT_EQ(ListFeatures(Ogrinfo(dir, {"-ro", "-al", out})).features, 3) << out;
    }
  }
  // A folder that is no data set of the format is not replaced.
  fs::create_directory(dir.path() / "notes.gdb");
  dir.Write("notes.gdb/keep.txt", "mine");
  Outcome r = Tlgmake(dir, {"--to", "OpenFileGDB", "notes.gdb", "small.tlg"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "tlgmake: notes.gdb: not a regular file; not overwritten\n");
  EXPECT_EQ(dir.Read("notes.gdb/keep.txt"), "mine");
}

TEST(TlgmakeGis, AShapefileSetIsCheckedAndReplacedAllOrNone) {
  TempDir dir;
  dir.Write("small.txt", kSmallText);
  ASSERT_EQ(Tlgmake(dir, {"-o", "small.tlg", "small.txt"}).status, 0);
  ASSERT_EQ(Tlgmake(dir, {"--to", "ESRI Shapefile", "out.shp", "small.tlg"}).status, 0);
  // A stale spatial index and other side files of the old set go.
  dir.Write("out.qix", "stale index");
  dir.Write("out.sbn", "stale index");
  dir.Write("out.txt", "not part of the set");
  Outcome r = Tlgmake(dir, {"--to", "ESRI Shapefile", "out.shp", "small.tlg"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(dir.Exists("out.qix"));
  EXPECT_FALSE(dir.Exists("out.sbn"));
  EXPECT_EQ(dir.Read("out.txt"), "not part of the set");

  // A side file that is a link: its target is replaced, the link kept.
  fs::create_directory(dir.path() / "real");
  fs::rename(dir.path() / "out.dbf", dir.path() / "real/out.dbf");
  fs::create_symlink("real/out.dbf", dir.path() / "out.dbf");
  r = Tlgmake(dir, {"--to", "ESRI Shapefile", "out.shp", "small.tlg"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::is_symlink(dir.path() / "out.dbf"));
  EXPECT_EQ(ListFeatures(Ogrinfo(dir, {"-ro", "-al", "out.shp"})).features, 3);

  // An input among the side files, or a side name that is a folder: refused
  // before any file of the set moves.
  const std::string small = dir.Read("small.tlg");
  dir.Write("o1.dbf", small);
  r = Tlgmake(dir, {"--to", "ESRI Shapefile", "o1.shp", "o1.dbf"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "tlgmake: o1.dbf: is also an input; not overwritten\n");
  EXPECT_TRUE(dir.Read("o1.dbf") == small);
  fs::create_directory(dir.path() / "o2.dbf");
  r = Tlgmake(dir, {"--to", "ESRI Shapefile", "o2.shp", "small.tlg"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "tlgmake: o2.dbf: not a regular file; not overwritten\n");
  for (const char* n : {"o1.shp", "o1.shx", "o1.prj", "o2.shp", "o2.shx", "o2.prj"})
    EXPECT_FALSE(dir.Exists(n)) << n;
}

TEST(TlgmakeGis, NeverWritesOverAnInputWhateverGdalNameLeadsToIt) {
  TempDir dir;
  const std::string json =
      R"({"type":"FeatureCollection","features":[{"type":"Feature","properties":{},)"
      R"("geometry":{"type":"LineString","coordinates":[[0,0],[1,1]]}}]})";
  dir.Write("a.geojson", json);
  // A zip archive and a gzip file holding it, made by Python's own modules.
  testing_support::RunOptions py;
  py.args = {"-c",
             "import zipfile, gzip\n"
             "zipfile.ZipFile('z.zip', 'w').write('a.geojson')\n"
             "open('a.geojson.gz', 'wb').write(gzip.compress(open('a.geojson', 'rb').read()))\n"};
  ASSERT_EQ(testing_support::RunProgram("/usr/bin/python3", dir.path(), "", py).status, 0);
  const std::string zip = dir.Read("z.zip"), gz = dir.Read("a.geojson.gz");
  const std::string subfile = "/vsisubfile/0_" + std::to_string(json.size()) + ",a.geojson";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"z.zip", "/vsizip/z.zip/a.geojson"},
      {"a.geojson.gz", "/vsigzip/a.geojson.gz"},
      {"a.geojson", "GeoJSON:a.geojson"},
      {"a.geojson", subfile},
  };
  for (const auto& [out, in] : cases) {
    Outcome r = Tlgmake(dir, {"-o", out, in});
    EXPECT_EQ(r.status, 1) << in;
    EXPECT_EQ(r.err, "tlgmake: " + out + ": is also an input; not overwritten\n") << in;
  }
  RunSpec run;
  run.args = {"-o", "a.geojson", "/vsistdin/"};
  run.stdin_from = "a.geojson";
  Outcome r = Tlgmake(dir, run);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "tlgmake: a.geojson: is also an input; not overwritten\n");
  EXPECT_EQ(dir.Read("a.geojson"), json);
  EXPECT_EQ(dir.Read("z.zip"), zip);
  EXPECT_EQ(dir.Read("a.geojson.gz"), gz);
  // The same names read well when the output is elsewhere.
  for (const auto& [out, in] : cases) {
    r = Tlgmake(dir, {"-o", "x.tlg", "--code", "2001", in});
    ASSERT_EQ(r.status, 0) << in << ": " << r.err;
    EXPECT_EQ(dir.Read("x.tlg"), Records({{2001, 0, 0}, {1, 60, 60}})) << in;
  }
}

TEST(TlgmakeGis, AsksOgrFirstAndReadsAsTextOnlyWhatItDoesNotOpen) {
  TempDir dir;
  // GMT and DXF files begin as our text could; OGR knows them.
  MakeDataSet("OGR_GMT", dir.At("lines.gmt"),
              {{"lines", 4326, {"code"}, {{"LINESTRING (0 0,0 1)", {{"code", 2002}}}}}});
  MakeDataSet("DXF", dir.At("lines.dxf"), {{"entities", 0, {}, {{"LINESTRING (1 1,2 1)", {}}}}});
  Outcome r = Tlgmake(dir, {"-o", "gmt.tlg", "--code-field", "code", "lines.gmt"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(dir.Read("gmt.tlg"), Records({{2002, 0, 0}, {1, 60, 0}}));
  r = Tlgmake(dir, {"-o", "dxf.tlg", "lines.dxf"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(dir.Read("dxf.tlg"), Records({{1000, 60, 60}, {1, 60, 120}}));
  // GeoJSON on standard input.
  r = Tlgmake(dir, {"-o", "piped.tlg", "-"},
              R"({"type":"LineString","coordinates":[[0,0],[0,1]]})");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(dir.Read("piped.tlg"), Records({{1000, 0, 0}, {1, 60, 0}}));
  // Options that only OGR's inputs take are refused on text.
  dir.Write("t.txt", "0 0\n0 1\n");
  for (const std::string opt : {"--code-field", "--where"}) {
    r = Tlgmake(dir, {"-o", "t.tlg", opt, "code", "t.txt"});
    EXPECT_EQ(r.status, 1) << opt;
    EXPECT_EQ(r.err, "tlgmake: t.txt: multi-segment text (OGR opens no data set there); " + opt +
                         " applies only to data sets OGR reads\n");
    EXPECT_FALSE(dir.Exists("t.tlg"));
  }
}

TEST(TlgmakeGis, ReadsSurfacesTablesAndFieldsThatUsedToMisleadIt) {
  TempDir dir;
  MakeDataSet("GPKG", dir.At("solid.gpkg"),
              {{"solid", 4326, {"code"},
                {{"TIN (((0 0,1 0,0 1,0 0)))", {{"code", 1001}}},
                 {"POLYHEDRALSURFACE (((0 0,0 1,1 1,0 0)))", {{"code", 1002}}},
                 {"GEOMETRYCOLLECTION (TIN (((0 0,2 0,0 2,0 0))))", {{"code", 1003}}}}},
               {"layer_styles", 0, {"id"}, {{"", {{"id", 1}}}}, true}});
  Outcome r = Tlgmake(dir, {"-o", "solid.tlg", "--code-field", "code", "solid.gpkg"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "tlgmake: solid.gpkg: note: 1 table without geometry (layer_styles) skipped\n");
  EXPECT_EQ(dir.Read("solid.tlg"),
            Records({{1001, 0, 0}, {1, 0, 60}, {1, 60, 0}, {1, 0, 0},
                     {1002, 0, 0}, {1, 60, 0}, {1, 60, 60}, {1, 0, 0},
                     {1003, 0, 0}, {1, 0, 120}, {1, 120, 0}, {1, 0, 0}}));
  r = Tlgmake(dir, {"-o", "t.tlg", "--layer", "layer_styles", "solid.gpkg"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "tlgmake: solid.gpkg: layer layer_styles has no geometry: a table, not line data\n");

  // A real field of whole numbers and a string of digits give codes; the
  // meridian at 180 degrees east and west is one place.
  const std::string line = R"("geometry":{"type":"LineString","coordinates":[[179,0],[180,0],[-180,0],[-179,0]]})";
  dir.Write("fields.geojson",
            R"({"type":"FeatureCollection","features":[)"
            R"({"type":"Feature","properties":{"r":1001.0,"s":"2002"},)" + line + "},"
            R"({"type":"Feature","properties":{"r":1001.5,"s":"20x"},)" + line + "}]}");
  r = Tlgmake(dir, {"-o", "f.tlg", "--code-field", "r", "--where", "r < 1001.5", "fields.geojson"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(dir.Read("f.tlg"), Records({{1001, 0, 10740}, {1, 0, 10800}, {1, 0, -10740}}));
  r = Tlgmake(dir, {"-o", "f.tlg", "--code-field", "s", "--where", "r < 1001.5", "fields.geojson"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(dir.Read("f.tlg").substr(0, 2), Records({{2002, 0, 0}}).substr(0, 2));
  for (const auto& [field, shown] : {std::pair{"r", "1001.5"}, std::pair{"s", "\"20x\""}}) {
    r = Tlgmake(dir, {"-o", "g.tlg", "--code-field", field, "fields.geojson"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, std::string("tlgmake: fields.geojson: layer fields, feature 1: field \"") +
                         field + "\" is " + shown + ", not a whole number\n");
  }
}

TEST(TlgmakeGis, RefusesBadCoordinatesBeforeTransformingAndNamesTheFeature) {
  TempDir dir;
  // Far beyond Web Mercator's extent: refused at once, not handed to PROJ.
  dir.Write("huge.geojson",
            R"({"type":"FeatureCollection","crs":{"type":"name","properties":{"name":"EPSG:3857"}},)"
            R"("features":[{"type":"Feature","properties":{},"geometry":{"type":"LineString",)"
            R"("coordinates":[[0,0],[1e20,0]]}}]})");
  Outcome r = Tlgmake(dir, {"-o", "h.tlg", "huge.geojson"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "tlgmake: huge.geojson: layer huge, feature 0: point 2 (1e+20, 0) is far "
                   "outside its coordinate system's extent\n");
  // A NaN among good rows fails the run, naming its feature.
  dir.Write("nan.geojson",
            R"({"type":"FeatureCollection","features":[)"
            R"({"type":"Feature","properties":{},"geometry":{"type":"LineString","coordinates":[[0,0],[1,1]]}},)"
            R"({"type":"Feature","properties":{},"geometry":{"type":"LineString","coordinates":[[0,0],[NaN,1]]}}]})");
  r = Tlgmake(dir, {"-o", "n.tlg", "nan.geojson"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("tlgmake: nan.geojson: layer nan, feature 1: point 2 (nan, 1)", 0), 0u) << r.err;
  // Metres without a coordinate system: the message says how to give one,
  // and --s_srs does.
  MakeDataSet("ESRI Shapefile", dir.At("metres.shp"),
              {{"metres", 0, {}, {{"LINESTRING (0 0,1113194.9079327357 0)", {}}}}});
  r = Tlgmake(dir, {"-o", "m.tlg", "metres.shp"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("the layer names no coordinate system (--s_srs gives one)"), std::string::npos)
      << r.err;
  r = Tlgmake(dir, {"-o", "m.tlg", "metres.shp", "--s_srs", "EPSG:3857"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(dir.Read("m.tlg"), Records({{1000, 0, 0}, {1, 0, 600}}));
  // The network stays closed unless allowed.
  r = Tlgmake(dir, {"-o", "r.tlg", "/vsicurl/http://127.0.0.1:9/a.geojson"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("network access is closed (--allow-remote opens it)"), std::string::npos)
      << r.err;
}

TEST(TlgmakeGis, LevelsFromSimplificationOfAVeryLongLineFinish) {
  TempDir dir;
  // A zigzag of 200,000 points, which simplified whole took minutes and
  // then overflowed the stack.
  std::string text;
  text.reserve(200000 * 12);
  for (int i = 0; i < 200000; ++i) {
    const int lon = i % 20000, lat = (i / 20000) * 2 + (i % 2);
    text += std::to_string(lon / 100.0) + " " + std::to_string(lat / 10.0) + "\n";
  }
  dir.Write("zigzag.txt", text);
  Outcome r = Tlgmake(dir, {"-o", "z.tlg", "--levels", "auto", "zigzag.txt"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string bytes = dir.Read("z.tlg");
  ASSERT_GE(bytes.size(), 2 * kMapRecordSize);
  const MapRecord last =
      DecodeMapRecord(reinterpret_cast<const unsigned char*>(bytes.data()) + bytes.size() - kMapRecordSize);
  EXPECT_EQ(last.code, 1);
}

}  // namespace
