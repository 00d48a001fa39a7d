#pragma once
// The style, pattern and reserved dot writers, built for each device from
// its three primitives (foreground write, background write, invert) so that
// every dot costs one indirect call and the primitives inline into it.
#include "driver/state.h"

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

// Write first locates the current dot.
template <DotFn Locate, DotFn Write>
void LocatedDot() {
  Locate();
  Write();
}

// MakeDotWriters's writers, each locating the current dot first, so that
// a dot drawn by position costs one indirect call.
template <DotFn Locate, DotFn Fore, DotFn Back, DotFn Invert>
constexpr DotWriters MakeLocatedWriters() {
  DotWriters w{};
  w[kPutDot] = LocatedDot<Locate, Fore>;
  w[kPutStyledDot] = LocatedDot<Locate, PutStyledDot<Fore, Back>>;
  w[kPutPatternDot] = LocatedDot<Locate, PutPatternDot<Fore, Back>>;
  w[kInvertDot] = LocatedDot<Locate, Invert>;
  w[kInvertStyledDot] = LocatedDot<Locate, InvertStyledDot<Invert, Back>>;
  w[kInvertPatternDot] = LocatedDot<Locate, InvertPatternDot<Invert, Back>>;
  for (int mode = kFirstReserved; mode < kWriteModeCount; ++mode) w[mode] = LocatedDot<Locate, ReservedDot>;
  return w;
}

// A routine that returns at once (SetPage of the direct devices).
inline void NoOp() {}
inline void NoOpColour(int16_t) {}
