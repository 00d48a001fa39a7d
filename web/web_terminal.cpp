// Terminal modes in the web edition: the page's terminal has no modes to
// save (its line editing follows the graphics state, see web_view.cpp) and
// there are no signals, so only the exit hook is left.
#include <cstdio>
#include <cstdlib>

#include "view/internal.h"

namespace view {
namespace {
void (*g_at_exit)() = nullptr;
void OnExit() {
  if (g_at_exit != nullptr) g_at_exit();
}
}  // namespace

bool TermRaw(int, int, const char*) { return false; }
void TermRestore(int) {}

void TermInstallHandlers(void (*at_exit)()) {
  if (g_at_exit != nullptr) return;
  g_at_exit = at_exit;
  std::atexit(OnExit);
}

void TermExitNow(int status) {
  std::fflush(nullptr);
  std::_Exit(status);
}

void TermHoldStderr() {}
void TermReleaseStderr() {}

}  // namespace view
