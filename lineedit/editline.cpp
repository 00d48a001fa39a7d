#include "lineedit/lineedit.h"

#if TERRALOG_BOXMAP_DRIVER
#include "graphics/graphics.h"
#endif

namespace {

constexpr int16_t kReturn = 13;
constexpr int16_t kBackspace = 8;

int16_t NextKey() {
  int16_t waiting = 0;
  do {
    DrvKeyWaiting(waiting);
  } while (waiting != -1);
  int16_t key = 0;
  DrvReadKey(key);
  return key;
}

// One character exactly as typed: the grave accent makes the driver take
// the next byte as the character itself, so "^", "~" and "`" show as
// themselves and every character fills one cell of 8 dots.
void Echo(char c) {
  const char text[2] = {'`', c};
  DrvText(1, 0, 2, text);
}

// The erasing write of the variant around `draw`.
template <typename Draw>
void Erase(Draw draw) {
#if TERRALOG_BOXMAP_DRIVER
  LINCLR(0);
  draw();
  LINCLR(7);
#else
  draw();
#endif
}

}  // namespace

void EDITLINE(EditBuffer& line) {
  int16_t x0 = 0, y0 = 0;
  DrvWhere(x0, y0);
  line.length = 0;
  // Where each character of the buffer was echoed. Away from the screen's
  // edges that is 8 dots after the one before; where the driver stopped a
  // character at an edge it is where the pen was left, and erasing there
  // takes off exactly the dots that were written.
  int16_t at_x[kEditLineMax], at_y[kEditLineMax];

  int16_t key = NextKey();
  while (key != kReturn && line.length < kEditLineMax) {
    const int low = key & 0xFF;
    if (low >= 32 && low <= 126) {
      DrvWhere(at_x[line.length], at_y[line.length]);
      line.chars[line.length++] = static_cast<char>(low);
      Echo(static_cast<char>(low));
    } else if (key == kBackspace && line.length > 0) {
      const int last = line.length - 1;
      DrvMoveTo(at_x[last], at_y[last]);
      Erase([&] { Echo(line.chars[last]); });
      DrvMoveTo(at_x[last], at_y[last]);
      --line.length;
    }
    key = NextKey();
  }

  // Everything typed is written again where it was echoed.
  Erase([&] {
    for (int i = 0; i < line.length; ++i) {
      DrvMoveTo(at_x[i], at_y[i]);
      Echo(line.chars[i]);
    }
  });
  DrvMoveTo(x0, y0);
}
