/*
 * Zeroes TOGGLE, from which DRAW and ARC derive write mode 1 (TOGGLE + 1).
 */
#include "graphics/graphics.h"

void CLRTOG() { GRSTATE.TOGGLE = 0; }
