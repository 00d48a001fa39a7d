#pragma once
// The screen as the driver sees it: dot colours read back through the live
// device table, for the tests of the driver and of what draws through it.
#include <cstdint>
#include <set>
#include <utility>

#include "driver/state.h"

using Dot = std::pair<int, int>;  // column, row from the bottom
using Dots = std::set<Dot>;

// Colour number of dot (x, y) by the device's Locate and ReadDot; the
// driver's state, current dot included, is kept.
inline uint16_t ScreenDotAt(int x, int y) {
  const DriverState saved = g_drv;
  g_drv.CurX = static_cast<uint16_t>(x);
  g_drv.CurY = static_cast<uint16_t>(y);
  g_drv.ops.Locate();
  const uint16_t c = g_drv.ops.ReadDot();
  g_drv = saved;
  return c;
}

// Every dot that is not 0 (background).
inline Dots ScreenLitDots() {
  Dots lit;
  for (int y = 0; y < g_drv.ops.Height; ++y)
    for (int x = 0; x < g_drv.ops.Width; ++x)
      if (ScreenDotAt(x, y) != 0) lit.insert({x, y});
  return lit;
}
