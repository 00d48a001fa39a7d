// Graphics sessions as the views see them: what happens when the driver
// starts a device and when it returns the display to text, at exit, and at
// a reset for tests. Install() makes this the emulated PC's host.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "view/internal.h"

namespace view {
namespace {
bool g_graphics = false;
bool g_stdin_raw = false;  // stdin is a terminal switched to raw input
bool g_keep = false;       // the live view's display switch

// Keyboard hand-over at the start and end of graphics: raw terminal on a
// terminal stdin.
void ConsoleEnterGraphics() {
  if (g_stdin_raw) return;
  const int fd = ::fileno(stdin);
  if (fd >= 0 && ::isatty(fd)) g_stdin_raw = TermRaw(0, fd, nullptr);
  pc::SetStdinRaw(g_stdin_raw);
}

void ConsoleLeaveGraphics() {
  if (!g_stdin_raw) return;
  TermRestore(0);
  g_stdin_raw = false;
  pc::SetStdinRaw(false);
}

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
  if (!g_graphics || g_keep) return;
  g_graphics = false;
  const bool saved = TakeSnapshot();
  PresenterClose();
  ConsoleLeaveGraphics();
  if (!saved) std::exit(1);
}

void Reset() {
  g_graphics = false;
  g_keep = false;
  PresenterClose();
  ConsoleLeaveGraphics();
}

const pc::HostOps kViews = {
    .entering_graphics = EnteringGraphics,
    .leaving_graphics = LeavingGraphics,
    .reset = Reset,
    .pump = PresenterPump,
    .view_open = PresenterActive,
    .key_fd = PresenterKeyFd,
    .console_written = PresenterConsoleWritten,
};
}  // namespace

void KeepSession(bool keep) { g_keep = keep; }

void Install() {
  ScreenSetting();
  AspectSetting();
  pc::SetHost(&kViews);
}

}  // namespace view
