// DrvWhere: the current dot.
#include "driver/state.h"

void DrvWhere(int16_t& x, int16_t& y) {
  if (DrvBegin()) {
    x = static_cast<int16_t>(g_drv.CurX);
    y = static_cast<int16_t>(g_drv.CurY);
  }
  DrvEnd();
}
