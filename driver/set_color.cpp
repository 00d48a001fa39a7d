// DrvSetColor: the device's SetForeground (it reduces and reports).
#include "driver/state.h"

void DrvSetColor(int16_t colour) {
  if (DrvBegin()) g_drv.ops.SetForeground(colour);
  DrvEnd();
}
