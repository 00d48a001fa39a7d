// The presenter: shows the monitor's picture while in graphics.
#include "pc/internal.h"

namespace pc {
void PresenterOpen() {}
void PresenterClose() {}
bool PresenterActive() { return false; }
void PresenterPump(int) {}
int PresenterKeyFd() { return -1; }
}  // namespace pc
