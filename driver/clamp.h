#pragma once
// Clamping of dot coordinates to the screen, as unsigned words.
#include "driver/state.h"

// Clamps (x, y) into the screen; sets LastStatus to x_status if x was out,
// to y_status if y was (y wins).
inline void ClampDot(int16_t x, int16_t y, int16_t x_status, int16_t y_status, uint16_t& cx,
                     uint16_t& cy) {
  cx = static_cast<uint16_t>(x);
  cy = static_cast<uint16_t>(y);
  if (cx >= g_drv.ops.Width) {
    cx = static_cast<uint16_t>(g_drv.ops.Width - 1);
    g_drv.LastStatus = x_status;
  }
  if (cy >= g_drv.ops.Height) {
    cy = static_cast<uint16_t>(g_drv.ops.Height - 1);
    g_drv.LastStatus = y_status;
  }
}
