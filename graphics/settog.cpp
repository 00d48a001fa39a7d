/*
 * Only stores the base; PLOT hands it to the driver with its next dot.
 */
#include "graphics/graphics.h"

void SETTOG() { GRSTATE.TOGGLE = 3; }
