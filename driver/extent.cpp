// DrvExtent: the largest dot column and row.
#include "driver/state.h"

void DrvExtent(int16_t& column, int16_t& row) {
  if (DrvBegin()) {
    column = static_cast<int16_t>(g_drv.ops.Width - 1);
    row = static_cast<int16_t>(g_drv.ops.Height - 1);
  }
  DrvEnd();
}
