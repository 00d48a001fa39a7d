// BOXMAP run end to end, both builds, on every display: dialogue in, picture
// (the snapshot taken at the return to text) out.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/boxmap/harness.h"

namespace boxmap_test {
namespace {

using Dot = std::pair<int, int>;  // x, y from the bottom row
using DotSet = std::set<Dot>;

struct Display {
  const char* name;
  int choice;
  int width, height;
};

const Display kDisplays[] = {
    {"Cga", 1, 320, 200},     {"Ega", 2, 640, 350},    {"Z100Chips32k", 3, 640, 240},
    {"Z100Chips64k", 4, 640, 480}, {"Ids440", 5, 640, 400},
};
void PrintTo(const Display& d, std::ostream* os) { *os << d.name; }

// A box as typed, in degrees.
struct Box {
  const char *north, *south, *east, *west;
};
const Box kBox{"10", "-12", "21", "-20"};  // 600, -720, 1260, -1200 minutes
const Box kWorld{"90", "-90", "180", "-180"};        // clipping off
const Box kNearWorld{"89.99", "-89.99", "180", "-180"};

std::string Dialogue(int choice, const Box& box, const std::string& keys = "\r",
                     const std::string& name = "f.tlg") {
  return std::to_string(choice) + "\n" + name + "\n" + box.north + "\n" + box.south + "\n" +
         box.east + "\n" + box.west + "\n" + keys;
}

MapRecord Header(int lat, int lon) {
  return MapRecord{6, static_cast<int16_t>(lat), static_cast<int16_t>(lon)};
}
MapRecord Point(int lat, int lon) {
  return MapRecord{1, static_cast<int16_t>(lat), static_cast<int16_t>(lon)};
}

// Where the program puts a point of the map: the box (in minutes) fills
// the full width and the upper three quarters of the screen.
struct Mapping {
  double west, east, south, north;
  int maxx, maxy;

  static int Dot(double v) {
    // Fixtures keep clear of the rounding boundary of a dot.
    double frac = v - std::floor(v);
    EXPECT_GT(std::min(frac, 1 - frac), 1e-3) << "fixture point lies on a dot boundary: " << v;
    return static_cast<int>(std::trunc(v));
  }
  int X(double lon) const { return Dot((lon - west) / (east - west) * maxx + 0.5); }
  int Y(double lat) const {
    return Dot((lat - south) / (north - south) * 0.75 * maxy + 0.25 * maxy + 0.5);
  }
  int Left() const { return 0; }
  int Right() const { return maxx; }
  int Bottom() const { return static_cast<int>(0.25 * maxy + 0.5); }
  int Top() const { return maxy; }
};

Mapping MappingOf(const Box& box, const Display& d) {
  return Mapping{std::stod(box.west) * 60, std::stod(box.east) * 60, std::stod(box.south) * 60,
                 std::stod(box.north) * 60, d.width - 1, d.height - 1};
}

// The frame as the line generator writes it with dash style CCCC: one
// style bit per dot written, from the top bit. With clipping on, every
// side starts with a plotted first dot (the corner gets a second bit);
// with clipping off the sides join at the pen and the first corner is
// reached only by the last side.
DotSet FrameDots(const Mapping& m, bool clipped) {
  struct Pen {
    uint16_t style = 0xCCCC;
    int x = 0, y = 0;
    DotSet lit;
    void Write() {
      bool bit = (style & 0x8000) != 0;
      style = static_cast<uint16_t>((style << 1) | (style >> 15));
      if (bit) lit.insert({x, y});
    }
    void Plot(int px, int py) { x = px, y = py, Write(); }
    void LineTo(int tx, int ty) {  // the frame's sides are straight
      while (x != tx || y != ty) {
        x += (tx > x) - (tx < x);
        y += (ty > y) - (ty < y);
        Write();
      }
    }
  } pen;
  const int l = m.Left(), r = m.Right(), b = m.Bottom(), t = m.Top();
  pen.x = l, pen.y = b;
  const Dot corners[] = {{r, b}, {r, t}, {l, t}, {l, b}};
  Dot from{l, b};
  for (const Dot& to : corners) {
    if (clipped) pen.Plot(from.first, from.second);
    pen.LineTo(to.first, to.second);
    from = to;
  }
  return pen.lit;
}

DotSet LitDots(const Screen& s) {
  DotSet lit;
  for (int y = 0; y < s.height(); ++y)
    for (int x = 0; x < s.width(); ++x)
      if (s.Lit(x, y)) lit.insert({x, y});
  return lit;
}

std::string Show(const DotSet& dots, size_t limit = 24) {
  std::ostringstream s;
  size_t n = 0;
  for (const Dot& d : dots) {
    if (n++ == limit) {
      s << "... (" << dots.size() << " dots)";
      break;
    }
    s << "(" << d.first << "," << d.second << ") ";
  }
  return dots.empty() ? "none" : s.str();
}

std::string Difference(const DotSet& a, const DotSet& b) {
  DotSet only_a, only_b;
  for (const Dot& d : a)
    if (!b.count(d)) only_a.insert(d);
  for (const Dot& d : b)
    if (!a.count(d)) only_b.insert(d);
  return "lit but not expected: " + Show(only_a) + "\nexpected but not lit: " + Show(only_b);
}

// One run of each build on the same input; both must end normally and
// leave the same picture, which is returned (the coprocessor build's).
struct SceneResult {
  RunResult run;
  Png png;
};

SceneResult RunBothBuilds(const TempDir& dir, const std::string& input) {
  SceneResult result;
  result.run = RunBoxmap(BOXMAP_BIN, dir, input, dir.At("hw.png"));
  RunResult soft = RunBoxmap(BOXMAP_SOFTFP_BIN, dir, input, dir.At("sw.png"));
  EXPECT_TRUE(result.run.exited && result.run.status == 0)
      << "boxmap status " << result.run.status << ": " << result.run.err;
  EXPECT_TRUE(soft.exited && soft.status == 0)
      << "boxmap-softfp status " << soft.status << ": " << soft.err;
  result.png = ReadPng(dir.At("hw.png"));
  Png soft_png = ReadPng(dir.At("sw.png"));
  EXPECT_TRUE(result.png.ok) << result.png.error;
  EXPECT_TRUE(soft_png.ok) << soft_png.error;
  EXPECT_EQ(result.png.width, soft_png.width);
  EXPECT_EQ(result.png.height, soft_png.height);
  EXPECT_TRUE(result.png.rgb == soft_png.rgb) << "the two builds drew different pictures";
  EXPECT_EQ(result.run.out, soft.out);
  return result;
}

class BoxmapOnDisplay : public ::testing::TestWithParam<Display> {
 protected:
  // Runs both builds on `records` with the given box and keys and returns
  // the picture as the display's dots.
  Screen Draw(const Box& box, const std::vector<MapRecord>& records,
              const std::string& keys = "\r", const std::vector<unsigned char>& extra = {}) {
    WriteMapFile(dir_.At("f.tlg"), records, extra);
    scene_ = RunBothBuilds(dir_, Dialogue(GetParam().choice, box, keys));
    Screen screen(scene_.png, GetParam().width, GetParam().height);
    EXPECT_TRUE(screen.valid()) << "snapshot " << scene_.png.width << "x" << scene_.png.height;
    // Everything is drawn in the one colour 7.
    std::set<uint32_t> colours;
    for (int y = 0; y < screen.height(); ++y)
      for (int x = 0; x < screen.width(); ++x)
        if (screen.Lit(x, y)) colours.insert(screen.At(x, y));
    EXPECT_LE(colours.size(), 1u) << "map and frame drawn in more than one colour";
    return screen;
  }
  Mapping MapOf(const Box& box) const { return MappingOf(box, GetParam()); }

  TempDir dir_;
  SceneResult scene_;
};

TEST_P(BoxmapOnDisplay, AnEmptyFileGivesTheDashedFrameAlone) {
  struct Case {
    const char* what;
    Box box;
    bool clipped;
    std::vector<unsigned char> bytes;  // the whole file
  } cases[] = {
      {"empty file, box", kBox, true, {}},
      {"empty file, whole world", kWorld, false, {}},
      {"a 5-byte fragment only, box", kBox, true, {7, 0, 1, 2, 3}},
      {"empty file, nearly the whole world", kNearWorld, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Screen s = Draw(c.box, {}, "\r", c.bytes);
    DotSet expected = FrameDots(MapOf(c.box), c.clipped);
    DotSet lit = LitDots(s);
    EXPECT_TRUE(lit == expected) << Difference(lit, expected);
    EXPECT_NE(scene_.run.out.find('\a'), std::string::npos) << "no bell";
  }
}

TEST_P(BoxmapOnDisplay, LinesLeavingTheBoxAreCutAndOutsideDotsDropped) {
  const Mapping m = MapOf(kBox);
  Screen s = Draw(kBox, {
                            Header(300, -600), Point(300, 600),  // across, inside
                            Point(-1200, 600),                   // down, out of the bottom
                            Header(-900, 0),                     // below the box
                            Header(-300, 0), Point(-300, -2400), // out to the left
                            Header(900, 300),                    // above the box
                        });
  const DotSet frame = FrameDots(m, true);
  for (int y = 0; y < m.Bottom(); ++y)
    for (int x = 0; x < s.width(); ++x) ASSERT_FALSE(s.Lit(x, y)) << "below the box at " << x << "," << y;
  for (int x = m.X(-600); x <= m.X(600); ++x) EXPECT_TRUE(s.Lit(x, m.Y(300))) << x;
  for (int y = m.Bottom(); y <= m.Y(300); ++y) EXPECT_TRUE(s.Lit(m.X(600), y)) << y;
  for (int x = 0; x <= m.X(0); ++x) EXPECT_TRUE(s.Lit(x, m.Y(-300))) << x;
  for (int x = m.X(0) + 1; x < m.Right(); ++x) {
    if (x == m.X(600)) continue;  // crossed by the line down
    EXPECT_FALSE(s.Lit(x, m.Y(-300))) << x;
  }
  for (int x = 0; x <= m.Right(); ++x)
    EXPECT_EQ(s.Lit(x, m.Top()), frame.count({x, m.Top()}) == 1) << "top row at " << x;
  for (const Dot& d : frame) EXPECT_TRUE(s.Lit(d.first, d.second)) << "frame dot missing";
}

TEST_P(BoxmapOnDisplay, JumpsOfMoreThanHalfTheWorldAndHeadersAreNotJoined) {
  for (const Box& box : {kWorld, kNearWorld}) {
    SCOPED_TRACE(box.north);
    const Mapping m = MapOf(box);
    Screen s = Draw(box, {
                             Header(2000, -10790), Point(2000, 10),   // step 10800: joined
                             Header(-2000, -10790), Point(-2000, 11), // step 10801: dotted
                             Header(-3000, 0), Point(-3000, 3000),
                             Header(-4000, 3000),                     // a header: dotted
                         });
    for (int x = m.X(-10790); x <= m.X(10); ++x) EXPECT_TRUE(s.Lit(x, m.Y(2000))) << x;
    const int y = m.Y(-2000);
    EXPECT_TRUE(s.Lit(m.X(-10790), y));
    EXPECT_TRUE(s.Lit(m.X(11), y));
    for (int x = m.X(-10790) + 1; x < m.X(11); ++x) EXPECT_FALSE(s.Lit(x, y)) << x;
    EXPECT_TRUE(s.Lit(m.X(3000), m.Y(-4000)));
    for (int yy = m.Y(-4000) + 1; yy < m.Y(-3000); ++yy) EXPECT_FALSE(s.Lit(m.X(3000), yy)) << yy;
  }
}

TEST_P(BoxmapOnDisplay, TheFirstRecordIsComparedWithLongitudeZero) {
  const Box box{"30", "-30", "180", "-181"};
  const Mapping m = MapOf(box);
  const DotSet frame = FrameDots(m, true);
  {
    SCOPED_TRACE("10801 minutes from 0: a dot");
    DotSet lit = LitDots(Draw(box, {Point(1100, -10801)}));
    DotSet expected = frame;
    expected.insert({m.X(-10801), m.Y(1100)});
    EXPECT_TRUE(lit == expected) << Difference(lit, expected);
  }
  {
    SCOPED_TRACE("10800 minutes from 0: a line from the frame's last corner");
    Screen s = Draw(box, {Point(1100, 10800)});
    EXPECT_TRUE(s.Lit(m.X(10800), m.Y(1100)));
    int mid = m.X(10800) / 2, lit_in_mid_column = 0;
    for (int y = m.Bottom() + 1; y < m.Y(1100); ++y) lit_in_mid_column += s.Lit(mid, y);
    EXPECT_EQ(lit_in_mid_column, 1);
  }
}

TEST_P(BoxmapOnDisplay, TypedCharactersAreErasedInColourZeroOverTheMap) {
  const Mapping m = MapOf(kBox);
  // Drawn right to left, so the pen (and the typing) ends at the left end.
  const std::vector<MapRecord> line = {Header(0, 600), Point(0, -600)};
  const int y = m.Y(0), x0 = m.X(-600), x1 = m.X(600);
  struct Case {
    const char* keys;
    int erased_from, erased_to;  // cells of the base row erased
  } cases[] = {
      {"\r", 0, -1},
      {"_\r", 1, 7},              // the underscore's dots: cell columns 1..7
      {"_'\b\r", 1, 7},           // Backspace takes the ' (nothing on the base row) away
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.keys)));
    Screen s = Draw(kBox, line, c.keys);
    for (int x = x0; x <= x1; ++x) {
      bool erased = x - x0 >= c.erased_from && x - x0 <= c.erased_to;
      EXPECT_EQ(s.Lit(x, y), !erased) << "dot " << x << "," << y;
    }
  }
}

TEST_P(BoxmapOnDisplay, AReversedOrFlatBoxDrawsWithoutFault) {
  const std::vector<MapRecord> map = {Header(300, -600), Point(300, 600), Header(-300, 0)};
  struct Case {
    const char* what;
    Box box;
    bool reversed;
  } cases[] = {
      {"north below south", {"-12", "10", "21", "-20"}, true},
      {"west east of east", {"10", "-12", "-20", "21"}, true},
      {"north equal to south", {"10", "10", "20", "-20"}, false},
      {"east equal to west", {"10", "-10", "20", "20"}, false},
      {"a single point", {"0", "0", "0", "0"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Screen s = Draw(c.box, map);
    if (!c.reversed) continue;  // a flat box: the run and the builds' agreement are the test
    // Every point lies outside a reversed window: no dot and no line of
    // the map where the mirrored mapping would put them.
    const Mapping m = MapOf(c.box);
    EXPECT_FALSE(s.Lit(m.X(0), m.Y(-300)));
    EXPECT_FALSE(s.Lit(m.X(0), m.Y(300)));
    EXPECT_FALSE(s.Lit(m.X(300), m.Y(300)));
  }
}

TEST_P(BoxmapOnDisplay, AFileThatCannotBeOpenedIsReportedWithTheFrameShown) {
  const Display& d = GetParam();
  RunResult r = RunBoxmap(BOXMAP_BIN, dir_, Dialogue(d.choice, kBox, "", "nosuch.tlg"),
                           dir_.At("hw.png"));
  EXPECT_TRUE(r.exited);
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("\"nosuch.tlg\""), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find('\a'), std::string::npos) << "bell before the failure";
  Png png = ReadPng(dir_.At("hw.png"));
  ASSERT_TRUE(png.ok) << png.error;
  Screen s(png, d.width, d.height);
  DotSet lit = LitDots(s), expected = FrameDots(MapOf(kBox), true);
  EXPECT_TRUE(lit == expected) << Difference(lit, expected);
}

INSTANTIATE_TEST_SUITE_P(Displays, BoxmapOnDisplay, ::testing::ValuesIn(kDisplays),
                         [](const auto& p) { return std::string(p.param.name); });

// ---- the dialogue ----------------------------------------------------------

std::string Lead(int n, const std::string& text) { return std::string(n, ' ') + text + "\n"; }

const std::string kTitles = Lead(13, "TERRALOG DISPLAY PROGRAM") + "\n" +
                            Lead(12, "WHAT TYPE OF MICROCOMPUTER ARE YOU RUNNING ?") + "\n" +
                            Lead(7, "1 = IBM PC OR COMPATABLE WITH COLOR GRAPHICS ADAPTER") +
                            Lead(7, "2 = IBM AT WITH ENHANCED COLOR GRAPHICS ADAPTER") +
                            Lead(7, "3 = Z110 OR Z120 WITH 32K VIDEO MEMORY CHIPS") +
                            Lead(7, "4 = Z110 OR Z120 WITH 64K VIDEO MEMORY CHIPS") +
                            Lead(7, "5 = IBM PC WITH IDS 440 VIDEO DISPLAY CARD");

const std::string kRest =
    "\n\n\nENTER MAP DATA FILE > \n" + Lead(9, "\"+\" = NORTH AND EAST,  \"-\" = SOUTH AND WEST") +
    Lead(2, "COORDINATES MAY BE INPUT IN INTEGER <45> OR REAL <45.00> FORMAT") + "\n" +
    "Enter northern most latitude +/- 90 Deg >Enter southern most latitude +/- 90 Deg >"
    "Enter eastern most longitude +/- 180 Deg >Enter western most longitude +/- 180 Deg >"
    "\a";

TEST(BoxmapDialogue, TextsAndBlanksAreExact) {
  TempDir dir;
  WriteMapFile(dir.At("f.tlg"), {});
  RunResult r = RunBoxmap(BOXMAP_BIN, dir, Dialogue(2, kBox), "");
  EXPECT_TRUE(r.exited && r.status == 0) << r.err;
  EXPECT_EQ(r.out, kTitles + kRest);
  EXPECT_EQ(r.err, "");
}

TEST(BoxmapDialogue, AChoiceAboveFiveAsksAgainAndOneOrLessIsTheColourAdapter) {
  struct Case {
    const char* answers;  // to the display menu
    int menus;            // how often the titles and menu are shown
  } cases[] = {
      {"1\n", 1}, {"0\n", 1}, {"-32767\n", 1}, {"6\n1\n", 2}, {"7\n32767\n-4\n", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answers);
    TempDir dir;
    WriteMapFile(dir.At("f.tlg"), {});
    std::string input = Dialogue(1, kBox);
    input = c.answers + input.substr(2);
    RunResult r = RunBoxmap(BOXMAP_BIN, dir, input, dir.At("p.png"));
    EXPECT_TRUE(r.exited && r.status == 0) << r.err;
    std::string expected;
    for (int i = 0; i < c.menus; ++i) expected += kTitles;
    EXPECT_EQ(r.out, expected + kRest);
    Png png = ReadPng(dir.At("p.png"));
    EXPECT_EQ(png.width, 320);
    EXPECT_EQ(png.height, 200);
  }
}

TEST(BoxmapDialogue, AFileNameIsCutToSixteenCharacters) {
  TempDir dir;
  WriteMapFile(dir.At("abcdefghijklmnop"), {Header(0, 0)});
  RunResult r = RunBoxmap(BOXMAP_BIN, dir,
                           Dialogue(1, kBox, "\r", "abcdefghijklmnopqrstuvwxyz"), "");
  EXPECT_TRUE(r.exited && r.status == 0) << r.err;
}

TEST(BoxmapDialogue, AnAnswerThatIsNoNumberEndsTheProgram) {
  struct Case {
    const char* input;
    const char* names;  // the report names the answer
  } cases[] = {
      {"x\n", "the display choice"},
      {"-32768\n", "the display choice"},
      {"1\nf.tlg\nten\n", "the northern limit"},
      {"1\nf.tlg\n10\n-10\n20\n", "the western limit"},  // input ends
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    TempDir dir;
    WriteMapFile(dir.At("f.tlg"), {});
    RunResult r = RunBoxmap(BOXMAP_BIN, dir, c.input, "");
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.names), std::string::npos) << r.err;
  }
}

TEST(BoxmapWait, AfterEightyCharactersOneMoreKeyEndsTheWait) {
  TempDir dir;
  WriteMapFile(dir.At("f.tlg"), {Header(0, 0), Point(100, 100)});
  // The input stays open: the program must end without waiting for more.
  std::string keys = std::string(80, 'a') + "\b";
  RunResult r = RunBoxmap(BOXMAP_BIN, dir, Dialogue(2, kBox, keys), "", true, 20);
  EXPECT_TRUE(r.exited) << "still waiting after the 81st key";
  EXPECT_EQ(r.status, 0) << r.err;
}

}  // namespace
}  // namespace boxmap_test
