// BOXMAP's view: clipping, font, window, normalized space and viewport,
// and the dashed frame along the box.
#include "boxmap/boxmap.h"
#include "driver/driver.h"
#include "graphics/graphics.h"

void BoxmapSetUp(const BoxLimits& box) {
  bool whole_world = box.north == REAL(5400) && box.south == REAL(-5400) &&
                     box.east == REAL(10800) && box.west == REAL(-10800);
  if (whole_world) {
    NOCLIP();
  } else {
    CLIP();
  }
  DrvUseBuiltinFont();
  VECABS();
  WINDOW(box.west, box.east, box.south, box.north);
  NDC(0.0f, 1000.0f, 0.0f, 1000.0f);
  VIEW(0.0f, 1000.0f, 250.0f, 1000.0f);
}

void BoxmapDrawFrame(const BoxLimits& box) {
  LINCLR(7);
  DASHPT(16);
  MOVE(box.west, box.south);
  DRAW(box.east, box.south);
  DRAW(box.east, box.north);
  DRAW(box.west, box.north);
  DRAW(box.west, box.south);
  DASHPT(0);
}
