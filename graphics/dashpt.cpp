/*
 * Passes the line style number to the driver as it is.
 */
#include "graphics/graphics.h"

void DASHPT(int16_t n) { DrvPickLineStyle(n); }
