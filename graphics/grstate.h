#pragma once
// The graphics library's one shared state record. Every operation of the
// library reads and writes this record and nothing else; it is all zero
// before the first start.
#include <cstdint>

#include "graphics/real.h"

// The size of a cache line: state that one thread writes while others read
// nearby state is kept this far apart.
inline constexpr int kCacheLine = 64;

// Two parts, each in cache lines of its own. During a map pass on several
// threads, the workers read the first part (window, mapping, switches) for
// every record, and only the drawing thread writes, to the second part
// (current point and status), on every record: were they to share a cache
// line, each write would take the line away from every worker.
struct alignas(kCacheLine) GrState {
  REAL WXMIN, WXMAX;    // world window, left and right bounds
  REAL WXSPAN;          // WXMAX - WXMIN
  REAL XSCALE;          // dots per world unit across
  REAL WYMIN, WYMAX;    // world window, lower and upper bounds
  REAL WYSPAN;          // WYMAX - WYMIN
  REAL YSCALE;          // dots per world unit upwards
  REAL NXMIN, NXMAX, NXSPAN;  // normalized device space across
  REAL NYMIN, NYMAX, NYSPAN;  // normalized device space upwards
  REAL VXMIN, VXMAX, VXSPAN;  // viewport across, in normalized device units
  REAL VYMIN, VYMAX, VYSPAN;  // viewport upwards, in normalized device units
  REAL XDOTOFF, XDOTEND;      // dot column of the viewport's left/right edge + 0.5
  REAL YDOTOFF, YDOTEND;      // dot row of the viewport's lower/upper edge + 0.5
  int16_t VLEFTDOT, VRIGHTDOT;   // XDOTOFF, XDOTEND truncated
  int16_t VBOTTOMDOT, VTOPDOT;   // YDOTOFF, YDOTEND truncated
  int16_t MAXXDOT, MAXYDOT;      // largest dot column and row of the display
  bool RELVEC;          // true: MOVE/DRAW/PLOT arguments are offsets from CPX/CPY
  bool CLIPON;          // true: lines, dots and moves are clipped at the window
  int16_t DEVTYPE;      // device type of the last start (-1..2)
  int16_t TOGGLE;       // write-mode base: 0 normal, 3 inverting

  // Written by the drawing thread on every record.
  alignas(kCacheLine) REAL CPX, CPY;  // current point, world units
  int16_t GRSTATUS;     // the driver writes every call's result here
};

extern GrState GRSTATE;

// Puts GRSTATE back to all zero and the start modules' tables (GOPEN's
// remembered selection, GRSTRT's value words) back to their initial values.
void GrReset();
