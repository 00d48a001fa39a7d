// DrvPlot: clamp, move there, write one dot.
#include "driver/bands.h"
#include "driver/clamp.h"
#include "pc/pc.h"

namespace {

// DrvPlot's work once DrvBegin has let it in.
inline void PlotDot(int16_t x, int16_t y) {
  ClampDot(x, y, kPlotXClamped, kPlotYClamped, g_drv.CurX, g_drv.CurY);
  if (drv_bands_detail::g_on) {
    drv_bands_detail::DeferPlot();
    return;
  }
  g_drv.ops.Locate();
  g_drv.ops.CurrentDotWriter();
}

}  // namespace

void DrvPlot(int16_t x, int16_t y) {
  if (drv_bands_detail::g_on) drv_bands_detail::BeforeTick();
  pc::Tick();  // lets the screen's view catch up now and then
  if (DrvBegin()) PlotDot(x, y);
  DrvEnd();
}

void DrvPlotBetweenModes(int16_t dot_mode, int16_t x, int16_t y, int16_t line_mode) {
  // The three calls' bodies in their order, so that the clock hook sees
  // the state it would between them.
  if (DrvBegin()) DrvApplyWriteMode(dot_mode, 0);
  DrvEnd();
  if (drv_bands_detail::g_on) drv_bands_detail::BeforeTick();
  pc::Tick();
  if (DrvBegin()) PlotDot(x, y);
  DrvEnd();
  if (DrvBegin()) DrvApplyWriteMode(line_mode, 0);
  DrvEnd();
}
