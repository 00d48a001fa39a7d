#pragma once
// Clamping of dot coordinates to the screen.
#include "driver/state.h"

// Clamps one coordinate into 0 .. limit - 1: a negative one to the near
// edge (0), one not below `limit` to the far edge. True if it was outside.
inline bool ClampCoordinate(int16_t v, uint16_t limit, uint16_t& out) {
  if (v < 0) {
    out = 0;
    return true;
  }
  out = static_cast<uint16_t>(v);
  if (out >= limit) {
    out = static_cast<uint16_t>(limit - 1);
    return true;
  }
  return false;
}

// Clamps (x, y) into the screen; sets LastStatus to x_status if x was out,
// to y_status if y was (y wins).
inline void ClampDot(int16_t x, int16_t y, int16_t x_status, int16_t y_status, uint16_t& cx,
                     uint16_t& cy) {
  if (ClampCoordinate(x, g_drv.ops.Width, cx)) g_drv.LastStatus = x_status;
  if (ClampCoordinate(y, g_drv.ops.Height, cy)) g_drv.LastStatus = y_status;
}
