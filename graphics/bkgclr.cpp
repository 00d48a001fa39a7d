/*
 * Hands the background colour straight to the driver, storing nothing in GRSTATE here.
 */
#include "graphics/graphics.h"

void BKGCLR(int16_t colour) { DrvSetBackground(colour); }
