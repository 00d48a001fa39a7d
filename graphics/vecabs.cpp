/*
 * Clears the RELVEC flag in the shared GRSTATE, nothing else.
 */
#include "graphics/graphics.h"

void VECABS() { GRSTATE.RELVEC = false; }
