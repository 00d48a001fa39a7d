// The floor of the drawing benchmarks: tight loops that do the drawing
// programs' own arithmetic on every record (the same EXT operations and
// REAL roundings, the table sine and cosine, the same dot mapping) and the
// same line walk, inline, into a plain byte per dot. No graphics library,
// no driver, no emulated PC: what is left over them in a program's time is
// the cost of those layers. Built in each floating-point build, with the
// window and view the program set up (GRSTATE, and PROJ for ORBVIEW).
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "graphics/extmath.h"
#include "graphics/grstate.h"
#include "mapdata/map_reader.h"

namespace bench::floor {

// A screen of one byte per dot, rows from the bottom.
struct Canvas {
  int w, h;
  std::vector<uint8_t> dots;
  int x = 0, y = 0;  // the pen
  Canvas(int width, int height)
      : w(width), h(height), dots(static_cast<size_t>(width) * static_cast<size_t>(height)) {}

  static int Clamp(int v, int limit) { return v < 0 ? 0 : (v >= limit ? limit - 1 : v); }
  void MoveTo(int tx, int ty) {
    x = Clamp(tx, w);
    y = Clamp(ty, h);
  }
  void Plot(int tx, int ty, uint8_t c) {
    MoveTo(tx, ty);
    dots[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] = c;
  }
  // The driver's walk: the error term from -a, a minor step when it passes
  // 0, every dot after the first written.
  void LineTo(int tx, int ty, uint8_t c) {
    tx = Clamp(tx, w);
    ty = Clamp(ty, h);
    const int dx = tx - x, dy = ty - y;
    const int sx = dx >= 0 ? 1 : -1, sy = dy >= 0 ? w : -w;
    const int ax = std::abs(dx), ay = std::abs(dy);
    uint8_t* p = dots.data() + static_cast<size_t>(y) * static_cast<size_t>(w) +
                 static_cast<size_t>(x);
    const int a = ax >= ay ? ax : ay, b = ax >= ay ? ay : ax;
    const int major = ax >= ay ? sx : sy, minor = ax >= ay ? sy : sx;
    int e = -a;
    for (int i = a; i != 0; --i) {
      p += major;
      e += 2 * b;
      if (e > 0) {
        p += minor;
        e -= 2 * a;
      }
      *p = c;
    }
    x = tx;
    y = ty;
  }
};

inline int Col(const GrState& g, REAL x) {
  return TruncToInt16((ToExt(x) - ToExt(g.WXMIN)) * ToExt(g.XSCALE) + ToExt(g.XDOTOFF));
}
inline int Row(const GrState& g, REAL y) {
  return TruncToInt16((ToExt(y) - ToExt(g.WYMIN)) * ToExt(g.YSCALE) + ToExt(g.YDOTOFF));
}

inline int OutCode(const GrState& g, REAL x, REAL y) {
  int code = y > g.WYMAX ? 1 : (y < g.WYMIN ? 2 : 0);
  return code | (x > g.WXMAX ? 4 : (x < g.WXMIN ? 8 : 0));
}

// BOXMAP's record loop: a line to every point record within half the world
// of the record before, a dot at the others; with `clip`, only what lies
// wholly inside the window is drawn and the rest rejected by region codes.
// Returns the number of records (the canvas keeps the picture).
inline long long BoxmapLoop(const char* path, const GrState& g, Canvas& canvas, bool clip) {
  MapReader r;
  if (!MapOpen(r, path)) return -1;
  long long n = 0;
  int prev_lon = 0, prev_code = 0;
  REAL px = 0, py = 0;
  const unsigned char* data = nullptr;
  while (size_t got = MapNextRecords(r, data)) {
    n += static_cast<long long>(got);
    for (size_t i = 0; i < got; ++i, data += kMapRecordSize) {
      const MapRecord rec = DecodeMapRecord(data);
      const REAL x = static_cast<REAL>(rec.lon), y = static_cast<REAL>(rec.lat);
      const bool joins = rec.code <= 5 && std::abs(int{rec.lon} - prev_lon) <= 10800;
      const int code = clip ? OutCode(g, x, y) : 0;
      if (joins) {
        if ((code | prev_code) == 0) {
          if (clip) canvas.MoveTo(Col(g, px), Row(g, py));
          canvas.LineTo(Col(g, x), Row(g, y), 1);
        }
      } else if (code == 0) {
        canvas.Plot(Col(g, x), Row(g, y), 1);
      }
      prev_lon = rec.lon;
      prev_code = code;
      px = x;
      py = y;
    }
  }
  return n;
}

}  // namespace bench::floor
