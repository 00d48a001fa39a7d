/*
 * Starts the device, then stores its type and the defaults whatever status came back.
 */
#include "graphics/graphics.h"
#include "graphics/internal.h"

void GRINIT(int16_t type, int16_t mode, const StartParams* block) {
  DrvStart(type, mode, block, GRSTATE.GRSTATUS);
  GRSTATE.DEVTYPE = type;
  GrDefaults();
}
