// ORBVIEW's live view: the satellite flown with the keys and the pointer,
// every frame the picture of a plain run with the same answers.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/mapfile.h"
#include "console/usage.h"
#include "live/live.h"
#include "orbview/orbview.h"

namespace {

#if TERRALOG_SOFTFP
constexpr char kCommand[] = "orbview-softfp";
#else
constexpr char kCommand[] = "orbview";
#endif

constexpr double kRadius = 3432;  // the earth's, nautical miles
// The same limits bound the --altitude option and every zoom, so no key or wheel step leaves the
// range a plain run accepts.
constexpr float kMinAltitude = 1, kMaxAltitude = 30000;
constexpr double kAltitudeFactor = 1.25;

struct Answers {
  int display;
  float lat, lon, altitude;
};
// g_now is the view the next frame draws and the one the keys and the pointer change; g_first
// keeps the starting answers for Home. Angles are in degrees and the altitude in nautical miles.
Answers g_now{}, g_first{};

constexpr char kKeys[] =
    "orbview keys: arrows move, PgUp/PgDn a bigger step, + - closer/farther, 1-5 display, "
    "Home first view, F12 save, r record, Esc q RETURN end";

// A tenth of the arc the satellite sees, at least 0.1 degree, in tenths.
double Step() {
  // c runs from the point below the satellite to its horizon, half the arc seen, so the whole arc
  // is 2c. Rounding 2c to a whole degree before dividing by 10 leaves tenths: at altitude 3432 c
  // is 60, 2c is 120 and the step is 12.0 degrees.
  const double c = std::acos(kRadius / (kRadius + g_now.altitude)) * 180 / M_PI;
  return std::max(0.1, std::round(2 * c) / 10);
}

LiveMove MoveLat(double by) {
  // Only a move that starts at the pole is refused. One that would pass it, such as 12 degrees
  // north from 85, is cut to 90 and counts as a move.
  if ((by > 0 && g_now.lat >= 90) || (by < 0 && g_now.lat <= -90)) return LiveMove::kRefused;
  g_now.lat = LiveRound(std::clamp(g_now.lat + by, -90.0, 90.0), 1);
  return LiveMove::kMoved;
}

// Brings a longitude back into -180 to 180, both ends kept: 181 becomes -179, while 180 stays as
// it is.
float WrapLon(double lon) {
  while (lon > 180) lon -= 360;
  while (lon < -180) lon += 360;
  return LiveRound(lon, 1);
}

LiveMove MoveLon(double by) {
  g_now.lon = WrapLon(g_now.lon + by);
  return LiveMove::kMoved;
}

LiveMove Zoom(int steps) {
  if (steps == 0) return LiveMove::kIgnored;
  const float h = g_now.altitude;
  if ((steps > 0 && h <= kMinAltitude) || (steps < 0 && h >= kMaxAltitude)) return LiveMove::kRefused;
  // Positive steps come closer, each dividing the altitude by 1.25: 3000 goes to 2400 with one
  // step in and to 3750 with one step out.
  double v = h * std::pow(kAltitudeFactor, -steps);
  // Low down, rounding could undo the step: from 2, one step in gives 1.6, which rounds back to 2.
  // The bound of h - 1 or h + 1 makes the altitude change by at least one mile.
  v = steps > 0 ? std::min(std::round(v), static_cast<double>(h) - 1) : std::max(std::round(v), h + 1.0);
  g_now.altitude = LiveRound(std::clamp<double>(v, kMinAltitude, kMaxAltitude), 0);
  return LiveMove::kMoved;
}

// Handles movement and zoom alone. The other keys that kKeys lists come out as kIgnored here;
// kLive offers Home and SetDisplay as functions of their own.
LiveMove Key(int k) {
  switch (k) {
    case kLiveExtended + 72: return MoveLat(Step());       // up
    case kLiveExtended + 80: return MoveLat(-Step());      // down
    case kLiveExtended + 77: return MoveLon(Step());       // right
    case kLiveExtended + 75: return MoveLon(-Step());      // left
    case kLiveExtended + 73: return MoveLat(5 * Step());   // page up
    case kLiveExtended + 81: return MoveLat(-5 * Step());  // page down
    case kLiveExtended + 141: return MoveLat(5 * Step());  // ctrl-up
    case kLiveExtended + 145: return MoveLat(-5 * Step()); // ctrl-down
    case kLiveExtended + 116: return MoveLon(5 * Step());  // ctrl-right
    case kLiveExtended + 115: return MoveLon(-5 * Step()); // ctrl-left
    case '+': case '=': return Zoom(1);
    case '-': case '_': return Zoom(-1);
    default: return LiveMove::kIgnored;
  }
}

// The point of the earth under dot (x, y) of a width x height picture (x
// from the left, y from the top), by the inverse of the projection; false
// off the earth.
bool EarthAt(int x, int y, int width, int height, double& lat, double& lon) {
  // The window and the rim come from PROJ as the last Draw left it, so a frame must have been
  // drawn before a dot can be placed.
  const ProjState& p = PROJ;
  // The added 0.5 takes the centre of the dot, not its edge. Rows count downwards while v grows
  // upwards, hence the subtraction from p.top below.
  const double u = p.left + (x + 0.5) / width * (static_cast<double>(p.right) - p.left);
  const double v = p.top - (y + 0.5) / height * (static_cast<double>(p.top) - p.bottom);
  const double rho = std::hypot(u, v);
  if (rho > p.r) return false;
  const double phi0 = g_now.lat * M_PI / 180, lam0 = g_now.lon * M_PI / 180;
  // The centre of the picture is the point right below the satellite. It is answered apart because
  // the formula for the latitude divides by rho.
  if (rho == 0) {
    lat = g_now.lat;
    lon = g_now.lon;
    return true;
  }
  // In this projection rho is the radius times the sine of c, the arc from the centre to the
  // point: rho 1716 gives 30 degrees. The min keeps rounding from pushing the argument of asin
  // above 1.
  const double c = std::asin(std::min(1.0, rho / kRadius));
  lat = std::asin(std::cos(c) * std::sin(phi0) + v * std::sin(c) * std::cos(phi0) / rho) * 180 / M_PI;
  lon = (lam0 + std::atan2(u * std::sin(c),
                           rho * std::cos(phi0) * std::cos(c) - v * std::sin(phi0) * std::sin(c))) *
        180 / M_PI;
  return true;
}

// A drag moves the satellite so that the point under the pointer goes
// with it; the wheel brings it closer or farther.
LiveMove Pointer(const view::PointerMoves& m, int width, int height) {
  LiveMove result = LiveMove::kIgnored;
  if (m.drag && width > 0 && height > 0) {
    double lat0, lon0, lat1, lon1;
    // Both ends are turned into earth points with the same view, before g_now changes. If either
    // lies off the earth the drag does nothing.
    if (EarthAt(m.x0, m.y0, width, height, lat0, lon0) && EarthAt(m.x1, m.y1, width, height, lat1, lon1)) {
      // The satellite moves against the drag: pulling a point from 40 north down to where 30 north
      // was moves it 10 degrees north.
      g_now.lat = LiveRound(std::clamp(g_now.lat + (lat0 - lat1), -90.0, 90.0), 1);
      // Takes the short way round across the 180 degree line: from 179 to -179 the difference is
      // 358, which becomes -2.
      double dlon = lon0 - lon1;
      while (dlon > 180) dlon -= 360;
      while (dlon < -180) dlon += 360;
      g_now.lon = WrapLon(g_now.lon + dlon);
      result = LiveMove::kMoved;
    }
  }
  if (m.wheel != 0 && Zoom(m.wheel) != LiveMove::kIgnored) result = LiveMove::kMoved;
  return result;
}

void Draw() {
  DisplayChoice = static_cast<int16_t>(g_now.display);
  // PROJSETUP turns phi0 and lam0 into radians in place, so each frame must start again from the
  // degrees in g_now.
  PROJ = ProjState{};
  PROJ.phi0 = g_now.lat;
  PROJ.lam0 = g_now.lon;
  PROJ.H = g_now.altitude;
  LiveRewindMap(MapFile);
  // OrbDraw would ring the bell at every frame; this draws the same picture without it.
  OrbDrawPicture();
  MapClose(MapFile);
  // PROJ keeps the frame's view for the pointer: its angles in degrees.
  PROJ.phi0 = g_now.lat;
  PROJ.lam0 = g_now.lon;
}

void Home() { g_now = g_first; }
int Display() { return g_now.display; }
// DisplayChoice follows only at the next Draw, so until then End still closes the kind of graphics
// that was last started.
void SetDisplay(int d) { g_now.display = d; }

std::string Degrees(float v, char positive, char negative) {
  std::string t = LiveText(std::fabs(v));
  if (t.find('.') == std::string::npos) t += ".0";
  return t + " " + (v < 0 ? negative : positive);
}

std::string Readout() {
  return std::string("orbview: ") + Degrees(g_now.lat, 'N', 'S') + " " + Degrees(g_now.lon, 'E', 'W') +
         " " + LiveText(g_now.altitude) + " nm, display " + std::to_string(g_now.display);
}

// One answer a line in the order the dialogue asks them. The name is built with its length because
// MapFileName has no terminator.
std::string AnswersText() {
  return std::to_string(g_now.display) + "\n" + LiveText(g_now.lat) + "\n" + LiveText(g_now.lon) +
         "\n" + LiveText(g_now.altitude) + "\n" +
         std::string(MapFileName, static_cast<size_t>(MapFileNameLength)) + "\n";
}

void End() { OrbEnd(); }

const LiveProgram kLive = {
    .name = "orbview",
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

int OrbLiveMain(int argc, char** argv) {
  ConSetProgram("orbview");
  float display = 0;
  std::string map;
  // The code below finds these by index, 0 to 4, so the order here must not change alone.
  std::vector<LiveOption> options = {
      {.name = "--display", .lo = 1, .hi = 5, .value = &display, .whole = true},
      {.name = "--lat", .lo = -90, .hi = 90, .value = &PROJ.phi0},
      {.name = "--lon", .lo = -180, .hi = 180, .value = &PROJ.lam0},
      {.name = "--altitude", .lo = kMinAltitude, .hi = kMaxAltitude, .value = &PROJ.H},
      {.name = "--map", .text = &map, .max_length = kMapNameMax},
  };
  LiveParseOptions(argc, argv, kCommand, options);
  if (options[0].given) DisplayChoice = static_cast<int16_t>(display);
  if (options[4].given) {
    // MapFileName holds exactly kMapNameMax characters, the max_length set for --map, and gets no
    // terminator.
    std::memcpy(MapFileName, map.data(), map.size());
    MapFileNameLength = static_cast<int>(map.size());
  }
  OrbDialogue(OrbGiven{.display = options[0].given, .lat = options[1].given, .lon = options[2].given,
                       .altitude = options[3].given, .map = options[4].given});
  const std::string_view name(MapFileName, static_cast<size_t>(MapFileNameLength));
  ConOpenMap(MapFile, name, MapFileNameCut ? kMapNameMax : 0);
  LiveLoadMap(MapFile);
  // The angles are still in degrees here, as PROJSETUP has not run; they must be copied before the
  // first Draw clears PROJ.
  g_now = g_first = Answers{DisplayChoice, PROJ.phi0, PROJ.lam0, PROJ.H};
  return LiveRun(kLive);
}
