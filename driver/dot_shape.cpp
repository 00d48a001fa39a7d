// DrvAspect (BOXMAP edition): the shape of a dot, width : height.
#include "driver/state.h"

#if TERRALOG_BOXMAP_DRIVER
void DrvAspect(int16_t& x, int16_t& y) {
  if (DrvBegin()) {
    x = static_cast<int16_t>(g_drv.ops.AspectX);
    y = static_cast<int16_t>(g_drv.ops.AspectY);
  }
  DrvEnd();
}
#endif
