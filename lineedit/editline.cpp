#include "lineedit/lineedit.h"

#if TERRALOG_BOXMAP_DRIVER
#include "graphics/graphics.h"
#endif

namespace {

constexpr int16_t kReturn = 13;
constexpr int16_t kBackspace = 8;
constexpr int16_t kCellWidth = 8;  // one character at size 1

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
// themselves and every character fills one cell, as Backspace assumes.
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

  int16_t key = NextKey();
  while (key != kReturn && line.length < kEditLineMax) {
    const int low = key & 0xFF;
    if (low >= 32 && low <= 126) {
      line.chars[line.length++] = static_cast<char>(low);
      Echo(static_cast<char>(low));
    } else if (key == kBackspace && line.length > 0) {
      int16_t x = 0, y = 0;
      DrvWhere(x, y);
      DrvMoveTo(static_cast<int16_t>(x - kCellWidth), y);
      Erase([&] { Echo(line.chars[line.length - 1]); });
      DrvMoveTo(static_cast<int16_t>(x - kCellWidth), y);
      --line.length;
    }
    key = NextKey();
  }

  // The characters are written again one by one from the start, as they
  // were echoed, so each lands on its own dots even where the driver
  // stopped a character at the edge of the screen.
  DrvMoveTo(x0, y0);
  Erase([&] {
    for (int i = 0; i < line.length; ++i) Echo(line.chars[i]);
  });
  DrvMoveTo(x0, y0);
}
