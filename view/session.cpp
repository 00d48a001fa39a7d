// Graphics sessions: what happens when the driver starts a device and when
// it returns the display to text, at exit, and at a reset for tests.
#include <cstdlib>

#include "pc/internal.h"
#include "pc/pc.h"

namespace pc {
namespace {
bool g_graphics = false;

constexpr uint32_t kTickCalls = 4096;  // calls between looks at the clock

// At exit while still in graphics: the snapshot, then the view closes. A
// snapshot that fails makes the exit status 1; exit() may not be called
// again from here.
void AtExit() {
  if (!g_graphics) return;
  g_graphics = false;
  const bool saved = TakeSnapshot();
  PresenterClose();
  ConsoleLeaveGraphics();
  if (!saved) TermExitNow(1);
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
  TermInstallHandlers(AtExit);
  ConsoleEnterGraphics();
  // A view that must be there and cannot be opened ends the program here,
  // before the session counts as graphics: no snapshot of the text screen.
  PresenterOpen();
  g_graphics = true;
}

void LeavingGraphics() {
  if (!g_graphics) return;
  g_graphics = false;
  const bool saved = TakeSnapshot();
  PresenterClose();
  ConsoleLeaveGraphics();
  if (!saved) std::exit(1);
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
