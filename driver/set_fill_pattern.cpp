// DrvSetFillPattern: the 16 rows of the fill pattern, row 0 first.
#include "driver/bands.h"
#include "driver/state.h"

void DrvSetFillPattern(const uint16_t* pattern) {
  DrvBandsSync();
  if (DrvBegin()) {
    for (int i = 0; i < 16; ++i) g_drv.FillPattern[i] = pattern[i];
  }
  DrvEnd();
}
