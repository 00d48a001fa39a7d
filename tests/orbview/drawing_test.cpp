// The two drawing passes over the real graphics library, driver and
// emulated PC: the graticule, colours by code group, hidden headers and
// lines coming back into view.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "driver/driver.h"
#include "graphics/graphics.h"
#include "mapdata/map_record.h"
#include "mapdata/map_image.h"
#include "mapdata/map_pass.h"
#include "orbview/orbview.h"
#include "pc/pc.h"
#include "tests/common/map_pass_check.h"
#include "tests/common/run_program.h"

namespace {

constexpr int kWidth = 640, kHeight = 350;  // the enhanced adapter, BIOS mode 16
constexpr double kPi = 3.14159265358979323846;

using Dot = std::pair<int, int>;  // column, row from the bottom

class DrawingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::Reset();
    DrvReset();
    GrReset();
    OrbReset();
  }
  void TearDown() override {
    MapClose(MapFile);
    DrvReset();
  }

  // The program's steps up to the drawing, for a satellite at (lat, lon)
  // degrees and altitude h.
  static void View(REAL lat, REAL lon, REAL h) {
    GOPEN(1, 0);
    PROJ.phi0 = lat;
    PROJ.lam0 = lon;
    PROJ.H = h;
    PROJSETUP();
    NOCLIP();
    VECABS();
    DrvUseBuiltinFont();
    WINDOW(PROJ.left, PROJ.right, PROJ.bottom, PROJ.top);
  }

  // Opens a map data file of `records` as the program's map file.
  void Map(const std::vector<MapRecord>& records) {
    dir_.Write("drawing.tlg", testing_support::Records(records));
    ASSERT_TRUE(MapOpen(MapFile, dir_.At("drawing.tlg")));
  }

  static int ColourAt(Dot d) {
    return pc::BiosReadDot(0, static_cast<uint16_t>(d.first),
                           static_cast<uint16_t>(kHeight - 1 - d.second));
  }
  // The dot of world point (u, v).
  static Dot DotOf(double u, double v) {
    return {XTODOT(static_cast<REAL>(u)), YTODOT(static_cast<REAL>(v))};
  }
  // The dot of the point at (lat, lon) minutes, by the sphere's formulas.
  static Dot DotOfMinutes(double lat, double lon) {
    const double phi = lat / 60 * kPi / 180, lam = lon / 60 * kPi / 180;
    const double phi0 = PROJ.phi0, lam0 = PROJ.lam0;
    return DotOf(3432 * std::cos(phi) * std::sin(lam - lam0),
                 3432 * (std::cos(phi0) * std::sin(phi) -
                         std::sin(phi0) * std::cos(phi) * std::cos(lam - lam0)));
  }
  // Lit dots in row y, or in column x.
  static std::set<int> LitInRow(int y) {
    std::set<int> s;
    for (int x = 0; x < kWidth; ++x)
      if (ColourAt({x, y}) != 0) s.insert(x);
    return s;
  }
  static std::set<int> LitInColumn(int x) {
    std::set<int> s;
    for (int y = 0; y < kHeight; ++y)
      if (ColourAt({x, y}) != 0) s.insert(y);
    return s;
  }
  static std::vector<uint8_t> Picture() {
    std::vector<uint8_t> dots;
    for (uint16_t row = 0; row < kHeight; ++row)
      for (uint16_t col = 0; col < kWidth; ++col) dots.push_back(pc::BiosReadDot(0, col, row));
    return dots;
  }

  testing_support::TempDir dir_;
};

// Above (0, 0) at 30000 nautical miles the equator and meridian 0 are a
// row and a column of dots through the centre, one every 3 degrees out to
// the horizon (84.1 degrees away); the rim closes each end.
TEST_F(DrawingTest, GraticuleCrossesTheCentre) {
  View(0, 0, 30000);
  DRAWGLOBE();
  const Dot centre = DotOf(0, 0);
  std::set<int> row, column;
  for (int deg = -84; deg <= 84; deg += 3) {
    row.insert(DotOfMinutes(0, deg * 60).first);
    column.insert(DotOfMinutes(deg * 60, 0).second);
  }
  row.insert(XTODOT(-PROJ.r));
  row.insert(XTODOT(PROJ.r));
  column.insert(0);
  column.insert(kHeight - 1);
  EXPECT_EQ(LitInRow(centre.second), row);
  EXPECT_EQ(LitInColumn(centre.first), column);
  EXPECT_EQ(ColourAt(centre), 3);
}

// The whole graticule: parallels every 15 degrees from 75 S to 75 N with a
// dot every 3 degrees of longitude (0 to 360), meridians every 15 degrees
// with a dot every 3 degrees of latitude (87 S to 87 N); every point on the
// satellite's side of the horizon gives a dot, no other point does.
TEST_F(DrawingTest, GraticuleIsEveryVisiblePointAndNothingElse) {
  struct Case {
    REAL lat, lon, h;
  };
  for (const Case& c : {Case{0, 0, 30000}, Case{45, 100, 3000}, Case{-80, -30, 12000}}) {
    SetUp();
    View(c.lat, c.lon, c.h);
    CIRC(0, 0, PROJ.r);
    std::set<Dot> expected;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        if (ColourAt({x, y}) != 0) expected.insert({x, y});
    DrvReset();
    SetUp();
    View(c.lat, c.lon, c.h);
    const double phi0 = PROJ.phi0, lam0 = PROJ.lam0;
    const double cos_h = 3432.0 / (3432.0 + c.h);
    auto add = [&](int lat, int lon) {
      const double phi = lat * kPi / 180, lam = lon * kPi / 180;
      const double cosc = std::sin(phi0) * std::sin(phi) +
                          std::cos(phi0) * std::cos(phi) * std::cos(lam - lam0);
      if (cosc >= cos_h) expected.insert(DotOfMinutes(lat * 60.0, lon * 60.0));
    };
    for (int i = -5; i <= 5; ++i)
      for (int j = 0; j <= 120; ++j) add(15 * i, 3 * j);
    for (int i = 0; i <= 23; ++i)
      for (int j = -29; j <= 29; ++j) add(3 * j, 15 * i);
    DRAWGLOBE();
    std::set<Dot> lit;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        if (ColourAt({x, y}) != 0) lit.insert({x, y});
    // A point exactly between two dots (u or v at a rounding edge) may
    // land on either: a dot one step from its expected place is accepted.
    auto near = [](const std::set<Dot>& in, Dot d) {
      for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
          if (in.count({d.first + dx, d.second + dy})) return true;
      return false;
    };
    std::string extra, missing;
    for (const Dot& d : lit)
      if (!expected.count(d) && !near(expected, d))
        extra += " (" + std::to_string(d.first) + "," + std::to_string(d.second) + ")";
    for (const Dot& d : expected)
      if (!lit.count(d) && !near(lit, d))
        missing += " (" + std::to_string(d.first) + "," + std::to_string(d.second) + ")";
    EXPECT_TRUE(extra.empty() && missing.empty())
        << c.lat << " " << c.lon << " " << c.h << ": extra" << extra << "; missing" << missing;
    DrvReset();
  }
}

TEST_F(DrawingTest, HeaderCodeGroupChoosesTheLineColour) {
  struct Case {
    int16_t code;
    int colour;
  };
  const Case cases[] = {{6, 1},    {999, 1},  {1000, 1}, {1999, 1}, {2000, 2},  {2999, 2},
                        {3000, 1}, {3999, 1}, {4000, 3}, {4999, 3}, {5000, 1},  {6999, 1},
                        {7000, 3}, {7999, 3}, {8000, 1}, {9999, 1}, {32767, 1}};
  for (const Case& c : cases) {
    SetUp();
    View(0, 0, 100);
    Map({{c.code, 60, 60}, {1, 60, 90}});
    DRAWMAP();
    EXPECT_EQ(ColourAt(DotOfMinutes(60, 60)), c.colour) << "header " << c.code;
    EXPECT_EQ(ColourAt(DotOfMinutes(60, 90)), c.colour) << "line of " << c.code;
    MapClose(MapFile);
    DrvReset();
  }
}

// A header beyond the horizon sets no dot and no colour: its line is drawn
// in the colour chosen last, from the header's image (outside the rim)
// into view.
TEST_F(DrawingTest, HiddenHeaderKeepsTheColourAndItsLineComesBackIntoView) {
  View(0, 0, 100);  // horizon 13.6 degrees from the centre
  Map({{2000, 60, 60}, {1, 60, 90}, {4000, 0, 1200}, {1, 60, 120}});
  DRAWMAP();
  EXPECT_EQ(ColourAt(DotOfMinutes(60, 120)), 2);
  const Dot hidden = DotOfMinutes(0, 1200);  // u = 1173.8, inside the window
  EXPECT_EQ(ColourAt(hidden), 0) << "no dot at the hidden header";
  // The line from the hidden header's image crosses u = 1000 near v = 9.9.
  const Dot on_line = DotOf(1000, 9.9);
  int lit = 0;
  for (int dy = -1; dy <= 1; ++dy) lit += ColourAt({on_line.first, on_line.second + dy}) == 2;
  EXPECT_EQ(lit, 1);
}

TEST_F(DrawingTest, LinesBeforeAnyVisibleHeaderKeepTheGlobesColour) {
  View(0, 0, 100);
  Map({{1000, 0, 1200}, {1, 60, 120}, {1, 0, 120}});
  DRAWMAP();
  EXPECT_EQ(ColourAt(DotOfMinutes(60, 120)), 3);
  EXPECT_EQ(ColourAt(DotOfMinutes(0, 120)), 3);
}

// The globe's last visible dot, above (0, 0) at 100 nautical miles, is
// 12 degrees north on meridian 0: a visible first point record of the
// file is joined to it.
TEST_F(DrawingTest, FirstVisiblePointJoinsTheLastGraticuleDot) {
  View(0, 0, 100);
  DRAWGLOBE();
  int16_t px = 0, py = 0;
  DrvWhere(px, py);
  EXPECT_EQ(Dot(px, py), DotOfMinutes(12 * 60, 0));
  const std::vector<uint8_t> globe = Picture();
  Map({{1, 0, 60}});
  DRAWMAP();
  // Midway between (0, 713.6) and (59.9, 0).
  const Dot mid = DotOf(29.95, 356.8);
  int lit = 0;
  for (int dx = -1; dx <= 1; ++dx) lit += ColourAt({mid.first + dx, mid.second}) == 3;
  EXPECT_EQ(lit, 1);
  EXPECT_FALSE(Picture() == globe);
}

TEST_F(DrawingTest, EmptyFileLeavesTheGlobeAlone) {
  View(45, 90, 2000);
  DRAWGLOBE();
  const std::vector<uint8_t> globe = Picture();
  Map({});
  DRAWMAP();
  EXPECT_TRUE(Picture() == globe);
}

// The map pass with every hidden point's move made as it comes.
void DrawMapEveryMove() {
  MapRecord rec;
  while (MapNext(MapFile, rec)) {
    PROJECTMIN(rec.lat, rec.lon);
    if (!PROJ.visible) {
      MOVE(PROJ.u, PROJ.v);
    } else if (IsSegmentHeader(rec)) {
      LINCLR(rec.code / 1000 == 2 ? 2 : (rec.code / 1000 == 4 || rec.code / 1000 == 7 ? 3 : 1));
      PLOT(PROJ.u, PROJ.v);
    } else {
      DRAW(PROJ.u, PROJ.v);
    }
  }
}

// The pass leaves the same picture and the same state whether the pen
// follows every hidden point or only the ones a line starts from, and on
// any number of threads: blocks end inside lines, hidden runs and visible
// runs cross block ends, the last record is hidden in one file and
// visible in the other.
TEST_F(DrawingTest, SameDotsAndEndStateOnEveryThreadCount) {
  struct View3 {
    REAL lat, lon, h;
  };
  const std::vector<MapRecord> lines = testing_support::WanderingLines(50001, 12, 7031);
  std::vector<MapRecord> ends_visible(lines);
  ends_visible.push_back({1, 1200, 600});
  for (const View3& v : {View3{20, 10, 3000}, View3{-60, -170, 30000}, View3{38, 15, 300}}) {
    for (const std::vector<MapRecord>* records : {&lines, &std::as_const(ends_visible)}) {
      SCOPED_TRACE(testing::Message() << v.lat << " " << v.lon << " " << v.h << ", "
                                      << records->size() << " records");
      SetUp();
      View(v.lat, v.lon, v.h);
      DRAWGLOBE();
      Map(*records);
      DrawMapEveryMove();
      const auto every = testing_support::PassState::Now();
      const auto every_proj = testing_support::BytesOf(PROJ);
      for (const char* threads : {"1", "2", "3", "8"}) {
        SCOPED_TRACE(threads);
        MapClose(MapFile);
        DrvReset();
        SetUp();
        View(v.lat, v.lon, v.h);
        DRAWGLOBE();
        Map(*records);
        ::setenv("TERRALOG_THREADS", threads, 1);
        testing::internal::CaptureStdout();
        DRAWMAP();
        testing::internal::GetCapturedStdout();
        ::unsetenv("TERRALOG_THREADS");
        const auto got = testing_support::PassState::Now();
        EXPECT_TRUE(got.memory == every.memory) << "picture";
        EXPECT_TRUE(got.driver == every.driver) << "driver state";
        EXPECT_TRUE(got.graphics == every.graphics) << "GRSTATE";
        EXPECT_TRUE(testing_support::BytesOf(PROJ) == every_proj) << "PROJ";
      }
      MapClose(MapFile);
      DrvReset();
    }
  }
}

// On the two-colour adapter the line colours 2 and 3 are rejected: the
// status the pass leaves, and the colour stored, are those of the plain
// loop however many calls the drawing leaves out, for headers in one
// colour after another, a rejected colour last, and a good one last.
TEST_F(DrawingTest, RejectedLineColoursLeaveThePlainLoopsStatus) {
  const StartParams two_colour[2] = {15, 0};
  std::vector<MapRecord> lines;
  for (int16_t i = 0; i < 40; ++i) {
    const auto lat = static_cast<int16_t>(30 * (i % 7) - 90);
    lines.push_back({static_cast<int16_t>(i < 20 ? 2000 : (i % 3 == 0 ? 1000 : 4000)), lat,
                     static_cast<int16_t>(20 * i)});
    lines.push_back({1, static_cast<int16_t>(lat + 5), static_cast<int16_t>(20 * i + 5)});
  }
  std::vector<MapRecord> header_last(lines);
  header_last.push_back({2000, 10, 10});
  std::vector<MapRecord> good_last(lines);
  good_last.push_back({1000, 10, 10});
  for (const std::vector<MapRecord>* records :
       {&std::as_const(lines), &std::as_const(header_last), &std::as_const(good_last)}) {
    std::vector<testing_support::PassState> states;
    for (const char* threads : {"", "1", "4"}) {
      SCOPED_TRACE(testing::Message() << records->size() << " records, threads " << threads);
      SetUp();
      GRINIT(CgaDirect, 1, two_colour);
      PROJ.phi0 = 0;
      PROJ.lam0 = 0;
      PROJ.H = 3000;
      PROJSETUP();
      NOCLIP();
      VECABS();
      WINDOW(PROJ.left, PROJ.right, PROJ.bottom, PROJ.top);
      Map(*records);
      if (*threads == 0) {
        DrawMapEveryMove();
      } else {
        ::setenv("TERRALOG_THREADS", threads, 1);
        testing::internal::CaptureStdout();
        DRAWMAP();
        testing::internal::GetCapturedStdout();
        ::unsetenv("TERRALOG_THREADS");
      }
      states.push_back(testing_support::PassState::Now());
      if (states.size() > 1) {
        EXPECT_TRUE(states.back().memory == states[0].memory) << "picture";
        EXPECT_TRUE(states.back().driver == states[0].driver) << "driver state";
        EXPECT_TRUE(states.back().graphics == states[0].graphics) << "GRSTATE";
      }
      MapClose(MapFile);
      DrvReset();
    }
  }
}

// Frames from the map held in memory, with threads kept between them, as
// the live view draws them: each the picture and state of a plain pass
// over the file on one thread, for views near and far, wherever the
// previous frame left off.
TEST_F(DrawingTest, FramesFromTheMapInMemoryAreThePlainPictures) {
  const std::vector<MapRecord> lines = testing_support::WanderingLines(30001, 12, 4242);
  Map(lines);
  MapImage image;
  ASSERT_TRUE(MapLoad(image, MapFile));
  ASSERT_EQ(image.records, lines.size());
  MapClose(MapFile);
  ASSERT_GE(MapPassKeepThreads(5), 1);
  struct View3 {
    REAL lat, lon, h;
  };
  for (const View3& v : {View3{20, 10, 3000}, View3{-60, -170, 30000}, View3{38, 15, 300}}) {
    for (const char* threads : {"1", "6"}) {
      SCOPED_TRACE(testing::Message() << v.lat << " " << v.lon << " " << v.h << ", " << threads);
      SetUp();
      View(v.lat, v.lon, v.h);
      DRAWGLOBE();
      Map(lines);
      ::setenv("TERRALOG_THREADS", "1", 1);
      testing::internal::CaptureStdout();
      DRAWMAP();
      const auto plain = testing_support::PassState::Now();
      const auto plain_proj = testing_support::BytesOf(PROJ);
      MapClose(MapFile);

      DrvReset();
      SetUp();
      View(v.lat, v.lon, v.h);
      DRAWGLOBE();
      MapOpenImage(MapFile, image);
      ::setenv("TERRALOG_THREADS", threads, 1);
      DRAWMAP();
      testing::internal::GetCapturedStdout();
      ::unsetenv("TERRALOG_THREADS");
      const auto frame = testing_support::PassState::Now();
      EXPECT_TRUE(frame.memory == plain.memory) << "picture";
      EXPECT_TRUE(frame.driver == plain.driver) << "driver state";
      EXPECT_TRUE(frame.graphics == plain.graphics) << "GRSTATE";
      EXPECT_TRUE(testing_support::BytesOf(PROJ) == plain_proj) << "PROJ";
      MapClose(MapFile);
      DrvReset();
    }
  }
  MapPassKeepThreads(0);
}

}  // namespace
