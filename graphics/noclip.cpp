/*
 * Clears the switch that makes MOVE and PLOT skip outside points.
 */
#include "graphics/graphics.h"

void NOCLIP() { GRSTATE.CLIPON = false; }
