#pragma once
// GrMapPoint for many points: the window and the mapping read once, and
// the same arithmetic inline, so that mapping a point costs no call and no
// reload of the state. Exactly GrMapPoint's results while the window, the
// mapping and the clipping switch stay as they were when it was made.
#include "graphics/extmath.h"
#include "graphics/graphics.h"
#include "graphics/grstate.h"

class GrMapper {
 public:
  GrMapper()
      : wxmin_(GRSTATE.WXMIN), wxmax_(GRSTATE.WXMAX), wymin_(GRSTATE.WYMIN), wymax_(GRSTATE.WYMAX),
        x0_(ToExt(GRSTATE.WXMIN)), y0_(ToExt(GRSTATE.WYMIN)), xs_(ToExt(GRSTATE.XSCALE)),
        ys_(ToExt(GRSTATE.YSCALE)), xo_(ToExt(GRSTATE.XDOTOFF)), yo_(ToExt(GRSTATE.YDOTOFF)),
        clip_(GRSTATE.CLIPON) {}

  GrPoint Map(REAL x, REAL y) const {
    int16_t code = 0;
    if (y > wymax_) {
      code = 1;
    } else if (y < wymin_) {
      code = 2;
    }
    if (x > wxmax_) {
      code |= 4;
    } else if (x < wxmin_) {
      code |= 8;
    }
    if (clip_ && code != 0) return GrPoint{x, y, 0, 0, code};
    return GrPoint{x, y, TruncToInt16((ToExt(x) - x0_) * xs_ + xo_),
                   TruncToInt16((ToExt(y) - y0_) * ys_ + yo_), code};
  }

 private:
  REAL wxmin_, wxmax_, wymin_, wymax_;
  EXT x0_, y0_, xs_, ys_, xo_, yo_;
  bool clip_;
};
