#include <cstdlib>

#include "graphics/extmath.h"
#include "graphics/graphics.h"

namespace {

// Degrees to radians: pi/180 as a double, rounded to REAL.
constexpr double kDegToRad = 0.017453292519943295;

// v + 0.5 truncated for v >= 0, v - 0.5 truncated otherwise.
int32_t RoundHalfAway(EXT v) {
  const EXT half = EXT(0.5);
  return TruncToInt16(v >= EXT(0) ? v + half : v - half);
}

// The same rounding into 32 bits, saturated there: the weights a and b.
int32_t RoundWeight(EXT v) {
  const EXT half = EXT(0.5);
  const int64_t t = TruncToInt64(v >= EXT(0) ? v + half : v - half);
  if (t > INT32_MAX) return INT32_MAX;
  if (t < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(t);
}

// Wrapping 64-bit products and sums: the error term of an absurd radius
// wraps instead of overflowing.
int64_t Mul(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}
int64_t Add(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
int64_t Abs(int64_t v) { return v < 0 ? static_cast<int64_t>(0 - static_cast<uint64_t>(v)) : v; }

int16_t ToDot(int32_t v) {
  if (v > INT16_MAX) return INT16_MAX;
  if (v < INT16_MIN) return INT16_MIN;
  return static_cast<int16_t>(v);
}

// Writes one dot of the curve; with clipping on, only inside the
// viewport's dot edges.
void WriteDot(int32_t col, int32_t row) {
  const GrState& g = GRSTATE;
  const int16_t c = ToDot(col), r = ToDot(row);
  if (g.CLIPON && (g.VLEFTDOT > c || g.VRIGHTDOT < c || g.VBOTTOMDOT > r || g.VTOPDOT < r)) {
    return;
  }
  DrvPlot(c, r);
}

}  // namespace

void ARC(REAL x, REAL y, REAL r, REAL start, REAL end) {
  GrState& g = GRSTATE;
  DrvSetWriteMode(static_cast<int16_t>(g.TOGGLE + 1), 0);

  int16_t mx = 0, my = 0;
  DrvExtent(mx, my);
  // A: rows per column of the same world length, times 1000. A display one
  // dot wide or a flat window gives no ratio; the dots are then taken as
  // square.
  const REAL B = 1000.0f;
  const EXT a_den = ToExt(int32_t{mx}) * ToExt(g.WYSPAN);
  const REAL A = a_den == EXT(0)
                     ? B
                     : ToReal((ToExt(int32_t{my}) * ToExt(g.WXSPAN) * EXT(1000.0)) / a_den);
  const int64_t a = RoundWeight(ToExt(A));
  const int64_t b = RoundWeight(ToExt(B));
  const int64_t a2 = a * a, b2 = b * b;

  const int64_t R = RoundHalfAway(ToExt(r) * ToExt(g.XSCALE));
  const EXT factor = ToExt(static_cast<REAL>(kDegToRad));
  const EXT rad0 = ToExt(start) * factor;
  const EXT rad1 = ToExt(end) * factor;
  const EXT eR = ToExt(static_cast<int32_t>(R));
  const int64_t X1 = RoundHalfAway(eR * ExtCos(rad0));
  const int64_t Y1 = RoundHalfAway(((eR * ExtSin(rad0)) * ToExt(A)) / ToExt(B));
  const int64_t X2 = RoundHalfAway(eR * ExtCos(rad1));
  const int64_t Y2 = RoundHalfAway(((eR * ExtSin(rad1)) * ToExt(A)) / ToExt(B));

  int64_t E = Add(Mul(a2, X1 * X1 - R * R), Mul(b2, Y1 * Y1));

  const int32_t cx = XTODOT(x), cy = YTODOT(y);
  int32_t col = cx + static_cast<int32_t>(X1), row = cy + static_cast<int32_t>(Y1);
  WriteDot(col, row);
  int64_t X = X1, Y = Y1;

  // Each step moves one column, one row or both towards the next dot
  // counterclockwise and keeps the one whose E = a^2 (X^2 - R^2) + b^2 Y^2
  // is nearest zero. A column step X -> X + sx changes E by
  // a^2 ((X + sx)^2 - X^2) = (2 sx X + 1) a^2, a row step likewise by
  // (2 sy Y + 1) b^2. E follows from (X, Y), so the path does too: once the
  // tracer stands again where it stood at a step after the first without
  // having met the end, it would go round that loop for ever, and it stops
  // there (a position is marked at every power of two steps and compared
  // with each later one). A path that runs away without looping (a window
  // so tall that a rounds to 0) stops after 2^24 steps.
  int64_t mark_x = 0, mark_y = 0, next_mark = 2;
  bool marked = false;
  constexpr int64_t kMaxSteps = int64_t{1} << 24;
  for (int64_t count = 1;; ++count) {
    int64_t sx, sy;
    if (Y >= 0) {
      sy = X > 0 ? 1 : -1;
      sx = -1;
    } else {
      sy = X < 0 ? -1 : 1;
      sx = 1;
    }
    const int64_t dX = Mul(2 * sx * X + 1, a2);
    const int64_t dY = Mul(2 * sy * Y + 1, b2);
    const int64_t eH = Add(E, dX), eV = Add(E, dY), eD = Add(Add(E, dX), dY);
    // First the better of the column and the row step (a tie goes to the
    // row), then the diagonal if it is at least as good (a tie goes to it).
    bool step_x = Abs(eH) < Abs(eV);
    bool step_y = !step_x;
    int64_t chosen = step_x ? eH : eV;
    if (Abs(eD) <= Abs(chosen)) {
      step_x = step_y = true;
      chosen = eD;
    }
    if (step_x) {
      X += sx;
      col += static_cast<int32_t>(sx);
    }
    if (step_y) {
      Y += sy;
      row += static_cast<int32_t>(sy);
    }
    E = chosen;
    WriteDot(col, row);
    if (Abs(X - X2) + Abs(Y - Y2) <= 1 && count > 1) break;
    if (marked && X == mark_x && Y == mark_y) break;
    if (count == next_mark) {
      mark_x = X;
      mark_y = Y;
      marked = true;
      next_mark *= 2;
    }
    if (count >= kMaxSteps) break;
  }
  if (X != X2 || Y != Y2) WriteDot(cx + static_cast<int32_t>(X2), cy + static_cast<int32_t>(Y2));
  XYDOT(g.CPX, g.CPY);
}
