#pragma once
// The host's presentation of the emulated PC: the picture shown while the
// program is in graphics (a window, the terminal, or nothing), its PNG
// snapshot, and the keyboard handed over meanwhile. Install() makes these
// the PC's host; the drawing programs call it first.
//
// Environment (read here only, never by program code):
//   TERRALOG_SNAPSHOT=<file.png>  the picture is written there when the
//       display returns to text (every return overwrites it), or at exit if
//       the program ends in graphics. A snapshot that cannot be written, or
//       that names a file the program reads, ends the program with status 1.
//   TERRALOG_SCREEN=auto|window|terminal|none  where the picture is shown
//       while in graphics.
//   TERRALOG_ASPECT=square|monitor  the shape the views give the picture:
//       one square pixel per dot (the default, as in the snapshots) or the
//       old monitor's 4:3 screen.
#include <string>
#include <string_view>

#include "pc/pc.h"

namespace view {

// Makes the views the emulated PC's host (see pc::SetHost). The views'
// settings are checked here, before anything is asked: a value a setting
// does not take ends the program with the report (status 1).
void Install();

// How the window and terminal views shape the picture (TERRALOG_ASPECT:
// square, the default also when unset or empty, or monitor; any other
// value ends the program with the report). Read on each call.
enum class Aspect { Square, Monitor };
Aspect AspectSetting();

// Writes a picture as an 8-bit RGB PNG with its pHYs chunk: whole, into a
// new file beside `path` (links followed) that then takes its name, keeping
// an existing file's mode; an existing device or FIFO is written as it
// stands. Never over a file the program reads (see fileio/input_files.h).
// On failure writes the error report naming `path` to stderr and returns
// false.
bool WritePng(const char* path, const pc::Picture& picture);

// Saves the picture last shown (before any view, the screen's) as
// <program>-NNNN.png, the first number free, and says so on stderr (F12).
void SavePicture();

// The open view's name ("window", "terminal", "browser"), or "none".
const char* PresenterName();

// ---- the live view's frames ------------------------------------------------
// While held, the view is not refreshed from the screen: a frame is being
// drawn there, and PresentFrame shows it when it is whole.
void HoldRefresh(bool hold);
void PresentFrame();
// The graphics session stays open across the program's end and start of
// graphics (a display switch): no snapshot, the view kept.
void KeepSession(bool keep);
// What the view shows beside the picture (the window's title, the
// terminal's last line); empty: the usual.
void SetReadout(std::string_view text);
const std::string& Readout();
// The dialogue's answers that draw the frame shown, one a line (for the
// web page's address); empty outside the live view.
void SetAnswers(std::string_view answers);
const std::string& Answers();
// The pointer in the window since the last call, in the shown picture's
// dots (column from the left, row from the top): a drag from (x0, y0) to
// (x1, y1) with the first button, and wheel steps (up positive) at (x1, y1).
struct PointerMoves {
  bool drag = false;
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int wheel = 0;
};
PointerMoves TakePointer();
bool PointerPending();

}  // namespace view
