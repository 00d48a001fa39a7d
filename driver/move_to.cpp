// DrvMoveTo: clamp, move there, write nothing.
#include "driver/clamp.h"

void DrvMoveTo(int16_t x, int16_t y) {
  if (DrvBegin()) {
    ClampDot(x, y, kMoveXClamped, kMoveYClamped, g_drv.CurX, g_drv.CurY);
    g_drv.ops.Locate();
  }
  DrvEnd();
}
