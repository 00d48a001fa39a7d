// BOXMAP's live view: the box panned and zoomed with the keys and the
// pointer, every frame the picture of a plain run with the same answers.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "boxmap/boxmap.h"
#include "console/console.h"
#include "console/mapfile.h"
#include "live/live.h"

namespace {

#if TERRALOG_SOFTFP
constexpr char kCommand[] = "boxmap-softfp";
#else
constexpr char kCommand[] = "boxmap";
#endif

constexpr int kDecimals = 3;      // the limits' steps keep to thousandths of a degree
constexpr double kSmallest = 0.01;  // the smallest box side zoomed to, degrees

struct Answers {
  int display;
  BoxLimits box;  // degrees
};
// Keys and pointer change only g_now; g_first keeps the box and display the view started with, for
// Home to copy back.
Answers g_now{}, g_first{};

constexpr char kKeys[] =
    "boxmap keys: arrows pan, + - zoom, 1-5 display, Home first box, F12 save, r record, "
    "Esc q RETURN end";

float Round(double v) { return LiveRound(v, kDecimals); }

// Moves the limits lo..hi (either way round) by `by` within -limit..limit;
// refused when no move is left.
LiveMove Shift(float& a, float& b, double by, double limit) {
  // Sorting the limits first lets a box given with south above north move the same way. With 80
  // and 40, a shift of 20 and a limit of 90, the shift is cut to 10 and the box becomes 90 and 50,
  // its size kept.
  const double top = std::max(a, b), bottom = std::min(a, b);
  // The outer max keeps a box already past the limit from being pushed backwards: the room left is
  // then negative and the shift becomes 0.
  if (by > 0) by = std::max(0.0, std::min(by, limit - top));
  if (by < 0) by = std::min(0.0, std::max(by, -limit - bottom));
  // Less than half a thousandth would vanish in the rounding below.
  if (std::fabs(by) < 0.5e-3) return LiveMove::kRefused;
  a = Round(a + by);
  b = Round(b + by);
  return LiveMove::kMoved;
}

// Scales the limits a..b about `at` by `f` within -limit..limit.
LiveMove Scale(float& a, float& b, double at, double f, double limit) {
  // The point `at` keeps its place: limits 40 and 0 scaled by 0.5 about 10 become 25 and 5.
  double na = at + (a - at) * f, nb = at + (b - at) * f;
  // A span wider than the whole range becomes the whole range, with the order of the two limits
  // kept.
  if (std::fabs(nb - na) > 2 * limit) {
    na = na < nb ? -limit : limit;
    nb = -na;
  }
  // The span now fits, so at most one of the two overshoots is above zero. Sliding both limits by
  // it keeps the size: 100 and 20 under a limit of 90 become 90 and 10.
  const double over = std::max(std::max(na, nb) - limit, 0.0);
  const double under = std::max(-limit - std::min(na, nb), 0.0);
  na += under - over;
  nb += under - over;
  const float ra = Round(na), rb = Round(nb);
  // Both refusals come before the assignments, so a refused zoom leaves the limits untouched. A
  // box with two equal limits stays at zero width and is refused at any factor.
  if (ra == a && rb == b) return LiveMove::kRefused;
  if (std::fabs(rb - ra) < kSmallest) return LiveMove::kRefused;
  a = ra;
  b = rb;
  return LiveMove::kMoved;
}

LiveMove Zoom(double f, double lat, double lon) {
  BoxLimits& x = g_now.box;
  // Both axes are scaled before either result is tested, since one can move while the other is
  // refused. Doubling a box of 90 to -90 both ways leaves the latitudes alone and widens the
  // longitudes to 180 and -180.
  const LiveMove m1 = Scale(x.north, x.south, lat, f, 90);
  const LiveMove m2 = Scale(x.east, x.west, lon, f, 180);
  return m1 == LiveMove::kMoved || m2 == LiveMove::kMoved ? LiveMove::kMoved : LiveMove::kRefused;
}

double CentreLat() { return (static_cast<double>(g_now.box.north) + g_now.box.south) / 2; }
double CentreLon() { return (static_cast<double>(g_now.box.east) + g_now.box.west) / 2; }

LiveMove Key(int k) {
  BoxLimits& x = g_now.box;
  // An arrow moves the box by a quarter of its side; the absolute value keeps up as up when the
  // limits are reversed.
  const double ns = std::fabs(static_cast<double>(x.north) - x.south) / 4;
  const double ew = std::fabs(static_cast<double>(x.east) - x.west) / 4;
  switch (k) {
    case kLiveExtended + 72: return Shift(x.north, x.south, ns, 90);    // up
    case kLiveExtended + 80: return Shift(x.north, x.south, -ns, 90);   // down
    case kLiveExtended + 77: return Shift(x.east, x.west, ew, 180);     // right
    case kLiveExtended + 75: return Shift(x.east, x.west, -ew, 180);    // left
    case '+': case '=': return Zoom(0.5, CentreLat(), CentreLon());
    case '-': case '_': return Zoom(2, CentreLat(), CentreLon());
    default: return LiveMove::kIgnored;
  }
}

// The box fills the screen's width and the upper three quarters of its
// height: a dot's place as a longitude and latitude.
void PlaceAt(int x, int y, int width, int height, double& lat, double& lon) {
  const BoxLimits& b = g_now.box;
  // The half aims at the middle of the dot: in a width of 100 over -180 to 180, dot 0 is -178.2.
  // The 0.75 below must agree with the viewport in BoxmapSetUp; dots under the picture give
  // latitudes beyond the south limit.
  lon = b.west + (x + 0.5) / width * (static_cast<double>(b.east) - b.west);
  lat = b.north - (y + 0.5) / (0.75 * height) * (static_cast<double>(b.north) - b.south);
}

LiveMove Pointer(const view::PointerMoves& m, int width, int height) {
  if (width <= 0 || height <= 0) return LiveMove::kIgnored;
  BoxLimits& b = g_now.box;
  LiveMove result = LiveMove::kIgnored;
  if (m.drag) {
    // The box moves against the pointer so that the map follows it: 64 of 640 dots to the right
    // over 360 degrees is -36. The latitude needs no minus because y grows downwards.
    const double dlon = -(m.x1 - m.x0) / static_cast<double>(width) * (static_cast<double>(b.east) - b.west);
    const double dlat = (m.y1 - m.y0) / (0.75 * height) * (static_cast<double>(b.north) - b.south);
    if (Shift(b.east, b.west, dlon, 180) == LiveMove::kMoved) result = LiveMove::kMoved;
    if (Shift(b.north, b.south, dlat, 90) == LiveMove::kMoved) result = LiveMove::kMoved;
  }
  if (m.wheel != 0) {
    double lat, lon;
    // This reads the box after any drag above has shifted it, so the zoom centres on what now lies
    // under the pointer.
    PlaceAt(m.x1, m.y1, width, height, lat, lon);
    // One wheel step halves the box sides, two quarter them, and -1 doubles them.
    if (Zoom(std::pow(0.5, m.wheel), lat, lon) == LiveMove::kMoved) result = LiveMove::kMoved;
  }
  return result;
}

void Draw() {
  DisplayChoice = static_cast<int16_t>(g_now.display);
  const BoxLimits& d = g_now.box;
  // The drawing code works in minutes, while g_now stays in degrees so that repeated moves don't
  // pass through a conversion.
  Box = BoxLimits{BoxmapMinutes(d.north), BoxmapMinutes(d.south), BoxmapMinutes(d.east),
                  BoxmapMinutes(d.west)};
  BoxmapStartGraphics(DisplayChoice);
  BoxmapSetUp(Box);
  BoxmapDrawFrame(Box);
  // MapFile was read and closed by the frame before, so each frame has to rewind it before
  // drawing.
  LiveRewindMap(MapFile);
  BoxmapResetPrevious();
  BoxmapDrawMap(MapFile);
  if (MapFile.error != 0) ConMapReadFailed(MapFile, MapFile.error);
  MapClose(MapFile);
}

void End() { BoxmapEndGraphics(static_cast<int16_t>(g_now.display)); }
void Home() { g_now = g_first; }
int Display() { return g_now.display; }
void SetDisplay(int d) { g_now.display = d; }

std::string Degrees(float v, char positive, char negative) {
  // The letter carries the sign, so -45.5 reads as 45.5 with the negative letter; zero takes the
  // positive one.
  std::string t = LiveText(std::fabs(v));
  if (t.find('.') == std::string::npos) t += ".0";
  return t + " " + (v < 0 ? negative : positive);
}

std::string Readout() {
  const BoxLimits& b = g_now.box;
  return std::string("boxmap: ") + Degrees(b.north, 'N', 'S') + " to " + Degrees(b.south, 'N', 'S') +
         ", " + Degrees(b.west, 'E', 'W') + " to " + Degrees(b.east, 'E', 'W') + ", display " +
         std::to_string(g_now.display);
}

std::string AnswersText() {
  const BoxLimits& b = g_now.box;
  // The name is taken by its length because one that fills MapFileName has no terminating zero.
  return std::to_string(g_now.display) + "\n" +
         std::string(MapFileName, static_cast<size_t>(MapFileNameLength)) + "\n" + LiveText(b.north) +
         "\n" + LiveText(b.south) + "\n" + LiveText(b.east) + "\n" + LiveText(b.west) + "\n";
}

const LiveProgram kLive = {
    .name = "boxmap",
    .command = kCommand,
    .keys = kKeys,
    .draw = Draw,
    .end = End,
    .key = Key,
    .pointer = Pointer,
    .home = Home,
    .display = Display,
    .set_display = SetDisplay,
    .readout = Readout,
    .answers = AnswersText,
};

}  // namespace

int BoxmapLiveMain(int argc, char** argv) {
  ConSetProgram("boxmap");
  float display = 0;
  std::string map;
  BoxLimits degrees{};
  // The code below picks options by index, so their order here must match the uses of options[0]
  // to options[5].
  std::vector<LiveOption> options = {
      {.name = "--display", .lo = 1, .hi = 5, .value = &display, .whole = true},
      {.name = "--map", .text = &map, .max_length = kMapNameLength},
      {.name = "--north", .lo = -90, .hi = 90, .value = &degrees.north},
      {.name = "--south", .lo = -90, .hi = 90, .value = &degrees.south},
      {.name = "--east", .lo = -180, .hi = 180, .value = &degrees.east},
      {.name = "--west", .lo = -180, .hi = 180, .value = &degrees.west},
  };
  LiveParseOptions(argc, argv, kCommand, options);
  if (options[0].given) DisplayChoice = static_cast<int16_t>(display);
  if (options[1].given) {
    // The max_length set for --map is the size of MapFileName, which bounds this copy.
    std::memcpy(MapFileName, map.data(), map.size());
    MapFileNameLength = static_cast<int>(map.size());
  }
  const BoxGiven given{.display = options[0].given, .map = options[1].given, .north = options[2].given,
                       .south = options[3].given, .east = options[4].given, .west = options[5].given};
  BoxmapDialogue(given, &degrees);
  if (DisplayChoice < 1) DisplayChoice = 1;  // the program draws any lower choice as 1
  const std::string_view name(MapFileName, static_cast<size_t>(MapFileNameLength));
  ConOpenMap(MapFile, name, MapFileNameCut ? kMapNameLength : 0);
  LiveLoadMap(MapFile);
  // Taken after the dialogue and the clamp, so Home returns to exactly the first picture drawn.
  g_now = g_first = Answers{DisplayChoice, degrees};
  return LiveRun(kLive);
}
