// Keys in the inverting line editor, on any of the five displays, over a
// background of lines: whatever is typed (printable keys, Backspace,
// extended keys, RETURN early or never), the editor must leave the screen
// exactly as it found it and the current dot where it was.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "driver/driver.h"
#include "fuzz/fuzz_support.h"
#include "graphics/graphics.h"
#include "lineedit/lineedit.h"
#include "pc/pc.h"

namespace {

void StartDisplay(int choice) {
  switch (choice) {
    case 1: GOPEN(0, 1); break;
    case 2: GOPEN(1, 0); break;
    case 3: GOPEN(2, 1); break;
    case 4: GRSTRT(1, 1, 1); break;
    default: GRSTRT(2, 0, 0); break;
  }
}

void EndDisplay(int choice) {
  if (choice <= 3) GCLOSE();
  else GRSTOP();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::DrawQuietly();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Bytes b{data, size};
  const int choice = 1 + static_cast<int>(b.Take(1) % 5);
  const uint32_t at = b.Take(4);
  const uint32_t lines = b.Take(1) % 8;

  pc::Reset();
  StartDisplay(choice);
  int16_t width = 0, height = 0;
  DrvExtent(width, height);
  DrvSetWriteMode(0, 0);
  for (uint32_t i = 0; i < lines; ++i) {
    DrvSetColor(static_cast<int16_t>(b.Take(1) % 16));
    DrvMoveTo(static_cast<int16_t>(b.Take(2) % (width + 1)),
              static_cast<int16_t>(b.Take(2) % (height + 1)));
    DrvLineTo(static_cast<int16_t>(b.Take(2) % (width + 1)),
              static_cast<int16_t>(b.Take(2) % (height + 1)));
  }
  // The rest are the keys; the end of input reads as RETURN.
  fuzz::SetStdin(std::string(reinterpret_cast<const char*>(b.data), b.size));

  SETTOG();
  const int16_t x = static_cast<int16_t>((at & 0xFFFF) % (width + 1));
  const int16_t y = static_cast<int16_t>((at >> 16) % (height + 1));
  DrvMoveTo(x, y);
  pc::Picture before, after;
  pc::MonitorPicture(before);
  EditBuffer line{};
  EDITLINE(line);
  pc::MonitorPicture(after);
  int16_t ex = -1, ey = -1;
  DrvWhere(ex, ey);
  if (before.rgb != after.rgb) {
    std::fprintf(stderr, "lineedit_fuzz: the editor left a trace on display %d\n", choice);
    std::abort();
  }
  if (ex != x || ey != y) {
    std::fprintf(stderr, "lineedit_fuzz: the current dot moved on display %d\n", choice);
    std::abort();
  }
  if (line.length < 0 || line.length > kEditLineMax) std::abort();
  EndDisplay(choice);
  return 0;
}
