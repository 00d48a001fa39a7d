/*
 * Passes the colour straight to the driver; GRSTATE keeps no copy.
 */
#include "graphics/graphics.h"

void LINCLR(int16_t colour) { DrvSetColor(colour); }
