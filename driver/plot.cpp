// DrvPlot: clamp, move there, write one dot.
#include "driver/clamp.h"

void DrvPlot(int16_t x, int16_t y) {
  if (DrvBegin()) {
    ClampDot(x, y, 12, 13, g_drv.CurX, g_drv.CurY);
    g_drv.ops.Locate();
    g_drv.ops.CurrentDotWriter();
  }
  DrvEnd();
}
