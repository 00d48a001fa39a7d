#pragma once
// What the views share among themselves; not for the programs.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pc/pc.h"
#include "view/view.h"

namespace view {

// What the views take from the emulated PC.
using pc::DotDensity;
using pc::DotShape;
using pc::kRgbi;
using pc::MonitorPicture;
using pc::Picture;
using pc::PutRgb;
using pc::QueueKey;
using pc::SizePicture;

// ---- terminal modes (terminal_modes.cpp) ------------------------------------
// Saves fd's modes and makes it raw (no echo, no line editing, Enter as 13,
// the interrupt key still breaks). `leave` is written to fd before the
// modes are restored (e.g. leaving the alternate screen). Slot 0: stdin,
// slot 1: the terminal view.
bool TermRaw(int slot, int fd, const char* leave);
void TermRestore(int slot);
// Changes what is written to the slot's terminal before its modes are
// restored (a string that lives as long as the program).
void TermSetLeave(int slot, const char* leave);
// Runs `fn` at exit and restores the terminals on exit and on every signal
// whose default action ends the program (then re-raised).
void TermInstallHandlers(void (*at_exit)());
// The break: the terminals restored, the program ended by SIGINT (status
// 130 to a shell) whatever that signal's disposition is. No exit handlers
// run.
[[noreturn]] void TermBreak();
// Ends the program at once with `status` from where exit() may not be
// called again (an exit handler): stdio flushed, the terminals restored.
[[noreturn]] void TermExitNow(int status);
// While the picture covers the controlling terminal (its alternate
// screen), what is written to a standard error that is this terminal is
// held back, and it is written out when the terminal is given back
// (TermReleaseStderr, also at exit and on the signals above), so an error
// report stays readable.
void TermHoldStderr();
void TermReleaseStderr();

// ---- the views ---------------------------------------------------------------
// A view shows the monitor's picture while the program is in graphics and
// takes the user's keys. Each is one table; the presenter chooses among the
// build's views by the name TERRALOG_SCREEN gives.
struct ViewOps {
  const char* name;     // as TERRALOG_SCREEN names it; asked for by name
                        // and not opened, it ends the program (status 1)
  bool (*can_try)();    // TERRALOG_SCREEN=auto tries it
  bool (*open)();
  void (*close)();
  void (*show)(const Picture& picture);
  void (*poll_keys)();
  int (*key_fd)();             // the view's key stream fd to wait on, or -1
  void (*console_written)();   // stdout was written while the view is open
  const char* (*failure)();    // why open() failed
  void (*readout)(std::string_view text);  // what to show beside the picture; empty: the usual
};
extern const ViewOps kWindowView;    // window_view.cpp
extern const ViewOps kTerminalView;  // terminal_view.cpp
extern const ViewOps kBrowserView;   // web/web_view.cpp, the web edition's only view

// How long the terminal view waits for the terminal's answers to its
// queries at the start, in milliseconds.
inline constexpr int kTerminalQueryWaitMs = 150;

// The terminal view's status line (its last line, plain text, control
// characters shown as '?'): what the program waits for, or a live view's
// readout. "RETURN ends the picture" until set; kept while the view is
// open, drawn at the next refresh.
void SetTerminalStatus(std::string_view text);

// ---- the presenter (presenter.cpp) -----------------------------------------
// TERRALOG_SCREEN under the settings' rule: a view's name, auto (also when
// unset or empty) or none; any other value ends the program with the
// report.
std::string ScreenSetting();
// Open while the program is in graphics and a view was chosen and could be
// opened.
void PresenterOpen();
void PresenterClose();
bool PresenterActive();
// Refreshes the view if a refresh is due (at most 60 a second, and at most
// about 1% of the time) and takes its keys then, or always with `keys`.
void PresenterPump(bool keys);
void PresenterRefresh();  // refreshes now
// The console functions wrote to stdout: a view on the same terminal takes
// the screen back at its next refresh.
void PresenterConsoleWritten();
long long PresenterBusyNs();  // time spent opening, refreshing, closing views
// The view's key stream fd (-1 if none) for waiting on it.
int PresenterKeyFd();
// The pointer's moves as a view sees them, in picture dots (TakePointer).
void PresenterPointerDrag(int x0, int y0, int x1, int y1);
void PresenterPointerWheel(int x, int y, int steps);

// ---- the window (window_view.cpp) ------------------------------------------
// The window's whole output as last shown, for tests; false without a
// window.
bool WindowReadBack(Picture& out);
// The window's pixels (0xRRGGBB, row 0 at the top) for a picture in a
// width x height window: the picture in the largest area of its shape
// (square dots, or 4:3) centred in black; each dot a whole number of
// pixels along each axis, as many as fit, and that image stretched
// linearly to the area.
void ComposeWindowFrame(const Picture& p, int width, int height, Aspect aspect,
                        std::vector<uint32_t>& out);

// ---- the picture's shape (shape.cpp) ---------------------------------------
struct Size {
  int w, h;
};
// The largest rectangle of the picture's shape (its dots square, or the
// monitor's 4:3) within width x height pixels, each side rounded to the
// nearest pixel and at least 1.
Size FitShape(const Picture& p, Aspect aspect, int width, int height);
// The picture k times over, k the largest whole number (at least 1) at
// which it fits width x height: k dots per dot (square), or k rows per row
// and the 4:3 width of that height (monitor).
Size WholeFit(const Picture& p, Aspect aspect, int width, int height);

// ---- snapshots (snapshot.cpp) ----------------------------------------------
// Writes the shown picture to TERRALOG_SNAPSHOT if set and it is graphics.
// False when it could not be written (reported on stderr).
bool TakeSnapshot();
// Appends width x height RGB dots (3 bytes each, top row first) to `out`
// as a PNG made quickly for a live view, without pHYs; false, `out` as it
// was, when libpng fails.
bool AppendLivePng(std::string& out, const uint8_t* rgb, int width, int height);
// The same from one palette index a dot (at most 256 colours, 0xRRGGBB):
// a palette PNG, 4 bits a dot for up to 16 colours.
bool AppendLivePngIndexed(std::string& out, const uint8_t* index, const std::vector<uint32_t>& palette, int width,
                          int height);

}  // namespace view
