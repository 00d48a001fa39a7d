// DrvSetWriteMode: how dots are written; the flag is stored before it is
// checked, so a rejected flag still takes effect.
#include "driver/state.h"

void DrvApplyWriteMode(int16_t mode, int16_t background_flag) {
  g_drv.BackgroundFlag = static_cast<uint16_t>(background_flag);
  if (static_cast<uint16_t>(mode) >= kWriteModeCount) {
    g_drv.LastStatus = kBadWriteMode;
  } else if (static_cast<uint16_t>(background_flag) >= 2) {
    g_drv.LastStatus = kBadBackgroundFlag;
  } else {
    g_drv.ops.CurrentDotWriter = g_drv.ops.Writers[mode];
  }
}

void DrvSetWriteMode(int16_t mode, int16_t background_flag) {
  if (DrvBegin()) DrvApplyWriteMode(mode, background_flag);
  DrvEnd();
}
