// The monitor: turns the emulated hardware into the picture on its screen.
#include "pc/pc.h"

namespace pc {
void ResetCore();
void ResetBios();

void EnteringGraphics() {}
void LeavingGraphics() {}

void Reset() {
  ResetCore();
  ResetBios();
}
}  // namespace pc
