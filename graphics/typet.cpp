#include "graphics/graphics.h"

void TYPET(int16_t size, int16_t angle, int16_t length, const char* text) {
  GrState& g = GRSTATE;
  DrvSetWriteMode(g.TOGGLE, 0);
  // The driver reads a count of 0 as "up to a zero byte": an empty text is
  // handed over as an empty string so that nothing beyond it is read.
  if (length > 0) {
    DrvText(size, angle, length, text);
  } else {
    DrvText(size, angle, 0, "");
  }
  XYDOT(g.CPX, g.CPY);
}
