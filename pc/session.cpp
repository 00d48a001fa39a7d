// Graphics sessions: what happens when the driver starts a device and when
// it returns the display to text, at exit, and at a reset for tests.
#include "pc/internal.h"
#include "pc/pc.h"

namespace pc {
namespace {
bool g_graphics = false;

constexpr uint32_t kTickCalls = 4096;  // calls between looks at the clock

// At exit while still in graphics: the snapshot, then the view closes.
void AtExit() {
  if (!g_graphics) return;
  g_graphics = false;
  TakeSnapshot();
  PresenterClose();
  ConsoleLeaveGraphics();
}
}  // namespace

namespace detail {
uint32_t tick_countdown = kTickCalls;

void TickSlow() {
  tick_countdown = kTickCalls;
  PresenterPump(false);
}
}  // namespace detail

void EnteringGraphics() {
  if (g_graphics) return;
  g_graphics = true;
  TermInstallHandlers(AtExit);
  ConsoleEnterGraphics();
  PresenterOpen();
}

void LeavingGraphics() {
  if (!g_graphics) return;
  g_graphics = false;
  TakeSnapshot();
  PresenterClose();
  ConsoleLeaveGraphics();
}

bool InGraphics() { return g_graphics; }

void Reset() {
  g_graphics = false;
  PresenterClose();
  ResetConsole();
  ResetCore();
  ResetBios();
  detail::tick_countdown = kTickCalls;
}

}  // namespace pc
