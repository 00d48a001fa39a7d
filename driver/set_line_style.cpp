// DrvSetLineStyle: a new 16-bit line style; the old one is handed back.
#include "driver/state.h"

void DrvSetLineStyle(uint16_t style, uint16_t& old_style) {
  if (DrvBegin()) {
    old_style = g_drv.LineStyle;
    g_drv.LineStyle = style;
  }
  DrvEnd();
}
