// DrvSetBackground: the device's SetBackground (it reduces and reports).
#include "driver/state.h"

void DrvSetBackground(int16_t colour) {
  if (DrvBegin()) g_drv.ops.SetBackground(colour);
  DrvEnd();
}
