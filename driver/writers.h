#pragma once
// The style, pattern and reserved dot writers, built for each device from
// its three primitives (foreground write, background write, invert) so that
// every dot costs one indirect call and the primitives inline into it.
#include "driver/state.h"
#include "pc/pc.h"

// Write mode 1: foreground where the next style bit is 1, background where
// it is 0 and BackgroundFlag bit 0 is set.
template <DotFn Fore, DotFn Back>
void PutStyledDot() {
  if (NextStyleBit()) {
    Fore();
  } else if (g_drv.BackgroundFlag & 1u) {
    Back();
  }
}

// Write mode 2: as mode 1 by the fill pattern bit of the dot.
template <DotFn Fore, DotFn Back>
void PutPatternDot() {
  if (PatternBit()) {
    Fore();
  } else if (g_drv.BackgroundFlag & 1u) {
    Back();
  }
}

// Write mode 4: invert where the next style bit is 1, else as mode 1.
template <DotFn Invert, DotFn Back>
void InvertStyledDot() {
  if (NextStyleBit()) {
    Invert();
  } else if (g_drv.BackgroundFlag & 1u) {
    Back();
  }
}

// Write mode 5: invert by the fill pattern bit, else as mode 2.
template <DotFn Invert, DotFn Back>
void InvertPatternDot() {
  if (PatternBit()) {
    Invert();
  } else if (g_drv.BackgroundFlag & 1u) {
    Back();
  }
}

// Write modes 6 and up: nothing is written.
inline void ReservedDot() {}

// A device's writers for every write mode from its three primitives: the
// foreground write, the background write and the invert. The reserved modes
// (6 up, as many as the edition has) write nothing.
template <DotFn Fore, DotFn Back, DotFn Invert>
constexpr DotWriters MakeDotWriters() {
  DotWriters w{};
  w[kPutDot] = Fore;
  w[kPutStyledDot] = PutStyledDot<Fore, Back>;
  w[kPutPatternDot] = PutPatternDot<Fore, Back>;
  w[kInvertDot] = Invert;
  w[kInvertStyledDot] = InvertStyledDot<Invert, Back>;
  w[kInvertPatternDot] = InvertPatternDot<Invert, Back>;
  for (int mode = kFirstReserved; mode < kWriteModeCount; ++mode) w[mode] = ReservedDot;
  return w;
}

// The run writer of Locate and Write: each dot of the run takes its line
// call's turn of the clock hook, becomes the current dot, and is located
// and written, as a line of one dot to it would. Stops at the first dot
// that is off the screen (a line to it is clamped) or is not one step from
// the current dot in any of the eight directions (its line has no dot, or
// more than one).
template <DotFn Locate, DotFn Write>
size_t LocatedDots(const DrvDot* dots, size_t n) {
  const uint32_t width = g_drv.ops.Width, height = g_drv.ops.Height;
  uint32_t x = g_drv.CurX, y = g_drv.CurY;
  size_t i = 0;
  for (; i < n; ++i) {
    const auto tx = static_cast<uint32_t>(static_cast<uint16_t>(dots[i].x));
    const auto ty = static_cast<uint32_t>(static_cast<uint16_t>(dots[i].y));
    if (tx >= width || ty >= height) break;
    const uint32_t ax = tx > x ? tx - x : x - tx, ay = ty > y ? ty - y : y - ty;
    if ((ax | ay) != 1) break;
    pc::Tick();
    x = tx;
    y = ty;
    g_drv.CurX = static_cast<uint16_t>(x);
    g_drv.CurY = static_cast<uint16_t>(y);
    Locate();
    Write();
  }
  return i;
}

// MakeDotWriters's writers as run writers, each dot located first.
template <DotFn Locate, DotFn Fore, DotFn Back, DotFn Invert>
constexpr DotRuns MakeDotRuns() {
  DotRuns r{};
  r[kPutDot] = LocatedDots<Locate, Fore>;
  r[kPutStyledDot] = LocatedDots<Locate, PutStyledDot<Fore, Back>>;
  r[kPutPatternDot] = LocatedDots<Locate, PutPatternDot<Fore, Back>>;
  r[kInvertDot] = LocatedDots<Locate, Invert>;
  r[kInvertStyledDot] = LocatedDots<Locate, InvertStyledDot<Invert, Back>>;
  r[kInvertPatternDot] = LocatedDots<Locate, InvertPatternDot<Invert, Back>>;
  for (int mode = kFirstReserved; mode < kWriteModeCount; ++mode) r[mode] = LocatedDots<Locate, ReservedDot>;
  return r;
}

// A routine that returns at once (SetPage of the direct devices).
inline void NoOp() {}
inline void NoOpColour(int16_t) {}
