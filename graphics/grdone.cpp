/*
 * Closes the device whose type the last start stored in DEVTYPE.
 */
#include "graphics/graphics.h"

void GRDONE(const CloseParams* block) { DrvClose(GRSTATE.DEVTYPE, block); }
