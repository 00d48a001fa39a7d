#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "graphics/graphics.h"
#include "graphics/internal.h"
#include "graphics/mapper.h"

GrPoint GrMapPoint(REAL x, REAL y) { return GrMapper().Map(x, y); }

void GrPlotMapped(GrRun& run, const GrPoint& p, bool line_next) {
  GrState& g = GRSTATE;
  g.CPX = p.x;
  g.CPY = p.y;
  if (GrPlotIsIdle(p)) return;
  GrPlotDot(run, DrvDot{p.col, p.row}, line_next);
}

void GrPlotDot(GrRun& run, DrvDot dot, bool line_next) {
  const GrState& g = GRSTATE;
  if (line_next) {
    // The line's write mode call made with the dot's; setting the dot's
    // mode when the run holds it already changes nothing.
    const auto mode = static_cast<int16_t>(g.TOGGLE + 1);
    DrvPlotBetweenModes(g.TOGGLE, dot.x, dot.y, mode);
    run.mode = mode;
    run.last = GrLast::kOther;
    return;
  }
  if (run.mode != g.TOGGLE) {
    DrvSetWriteMode(g.TOGGLE, 0);
    run.mode = g.TOGGLE;
  }
  DrvPlot(dot.x, dot.y);
  run.last = GrLast::kOther;
}

namespace {
// A REAL's bits (std::bit_cast is missing from the web edition's library).
uint32_t Bits(REAL v) {
  uint32_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}
}  // namespace

void GrDotTable::Axis::Fill(REAL lower, REAL upper, REAL scale, REAL offset, int16_t (*dot)(REAL)) {
  const uint32_t now[4] = {Bits(lower), Bits(upper), Bits(scale), Bits(offset)};
  min = lower;
  max = upper;
  if (filled && std::equal(std::begin(now), std::end(now), std::begin(key))) return;
  std::copy(std::begin(now), std::end(now), std::begin(key));
  filled = true;
  lo = 0;
  n = 0;
  // Only whole numbers v with min <= v <= max (none when a bound is not a
  // number or the bounds are reversed), within the range of an int16.
  if (!(min <= max)) return;
  const double first = std::max(std::ceil(static_cast<double>(min)), -32768.0);
  const double last = std::min(std::floor(static_cast<double>(max)), 32767.0);
  if (!(first <= last)) return;
  lo = static_cast<int32_t>(first);
  n = static_cast<uint32_t>(static_cast<int32_t>(last) - lo + 1);
  dots.resize(n);
  for (uint32_t i = 0; i < n; ++i) dots[i] = dot(static_cast<REAL>(lo + static_cast<int32_t>(i)));
}

void GrDotTable::Fill() {
  const GrState& g = GRSTATE;
  clip_ = g.CLIPON;
  x_.Fill(g.WXMIN, g.WXMAX, g.XSCALE, g.XDOTOFF, XTODOT);
  y_.Fill(g.WYMIN, g.WYMAX, g.YSCALE, g.YDOTOFF, YTODOT);
}
