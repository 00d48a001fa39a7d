/*
 * Draws a circle as an ARC from angle 0 to 0, which closes because ARC accepts the end point only
 * after its first step.
 */
#include "graphics/graphics.h"

void CIRC(REAL x, REAL y, REAL r) { ARC(x, y, r, 0.0f, 0.0f); }
