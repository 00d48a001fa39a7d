// DrvLineTo and the line generator: an integer error-term walk from the
// current dot to the target through the device's step routines and the
// current dot writer. The starting dot is not written; every later dot is
// written once, the target included.
#include <cstdlib>

#include "driver/bands.h"
#include "driver/clamp.h"
#include "pc/pc.h"

namespace {

// a major steps, b minor ones (a >= b). After k major steps the ideal minor
// offset is k*b/a; e + a holds 2a times its distance past the last minor
// step, so e > 0 means more than half a dot: take the minor step (an exact
// half stays, rounding back toward the start). Starting e at -a instead of 0
// keeps the test against a constant.
void Walk(DotFn major, DotFn minor, uint16_t a, uint16_t b) {
  const DotFn write = g_drv.ops.CurrentDotWriter;
  const int32_t two_a = 2 * static_cast<int32_t>(a);
  const int32_t two_b = 2 * static_cast<int32_t>(b);
  int32_t e = -static_cast<int32_t>(a);
  for (uint16_t i = a; i != 0; --i) {
    major();
    e += two_b;
    if (e > 0) {
      minor();
      e -= two_a;
    }
    write();
  }
}

}  // namespace

void DrvLineTo(int16_t x, int16_t y) {
  if (drv_bands_detail::g_on) drv_bands_detail::BeforeTick();
  pc::Tick();  // lets the screen's view catch up now and then
  if (DrvBegin()) {
    uint16_t tx, ty;
    ClampDot(x, y, kLineXClamped, kLineYClamped, tx, ty);
    if (drv_bands_detail::g_on && drv_bands_detail::DeferLine(tx, ty)) {
      DrvEnd();
      return;
    }
    const int16_t dx = static_cast<int16_t>(tx - g_drv.CurX);
    const int16_t dy = static_cast<int16_t>(ty - g_drv.CurY);
    const DotFn horizontal = dx >= 0 ? g_drv.ops.StepRight : g_drv.ops.StepLeft;
    const DotFn vertical = dy >= 0 ? g_drv.ops.StepUp : g_drv.ops.StepDown;
    const uint16_t a = static_cast<uint16_t>(std::abs(static_cast<int32_t>(dx)));
    const uint16_t b = static_cast<uint16_t>(std::abs(static_cast<int32_t>(dy)));
    if (drv_bands_detail::g_armed) drv_bands_detail::Sample(a >= b ? a : b);
    if (a >= b) {
      Walk(horizontal, vertical, a, b);
    } else {
      Walk(vertical, horizontal, b, a);
    }
  }
  DrvEnd();
}
