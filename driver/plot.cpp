// DrvPlot: clamp, move there, write one dot.
#include "driver/bands.h"
#include "driver/clamp.h"
#include "pc/pc.h"

void DrvPlot(int16_t x, int16_t y) {
  if (drv_bands_detail::g_on) drv_bands_detail::BeforeTick();
  pc::Tick();  // lets the screen's view catch up now and then
  if (DrvBegin()) {
    ClampDot(x, y, kPlotXClamped, kPlotYClamped, g_drv.CurX, g_drv.CurY);
    if (drv_bands_detail::g_on) {
      drv_bands_detail::DeferPlot();
      DrvEnd();
      return;
    }
    g_drv.ops.Locate();
    g_drv.ops.CurrentDotWriter();
  }
  DrvEnd();
}
