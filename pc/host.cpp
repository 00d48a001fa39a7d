// The PC's side of graphics sessions: the driver's start and close of a
// device, handed to the host that shows the picture, and the reset for
// tests.
#include "pc/internal.h"
#include "pc/pc.h"

namespace pc {
namespace {
const HostOps* g_host = nullptr;
bool g_graphics = false;

constexpr uint32_t kTickCalls = 4096;  // calls between looks at the clock
}  // namespace

namespace detail {
TickCountdown tick_countdown{kTickCalls};

void TickSlow() {
  tick_countdown.left = kTickCalls;
  if (g_host != nullptr) g_host->pump(false);
}
}  // namespace detail

void SetHost(const HostOps* host) { g_host = host; }
const HostOps* Host() { return g_host; }

// The host opens its view before the session counts as graphics: a view
// that must be there and cannot be opened ends the program there.
void EnteringGraphics() {
  if (g_graphics) return;
  if (g_host != nullptr) g_host->entering_graphics();
  g_graphics = true;
}

void LeavingGraphics() {
  if (!g_graphics) return;
  g_graphics = false;
  if (g_host != nullptr) g_host->leaving_graphics();
}

bool InGraphics() { return g_graphics; }

void Reset() {
  g_graphics = false;
  if (g_host != nullptr) g_host->reset();
  ResetConsole();
  ResetCore();
  ResetBios();
  detail::tick_countdown.left = kTickCalls;
}

}  // namespace pc
