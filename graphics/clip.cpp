/*
 * Turns clipping on, so DRAW cuts lines at the window and ARC skips dots outside the viewport.
 */
#include "graphics/graphics.h"

void CLIP() { GRSTATE.CLIPON = true; }
