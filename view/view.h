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
#include "pc/pc.h"

namespace view {

// Makes the views the emulated PC's host (see pc::SetHost).
void Install();

// How the window and terminal views shape the picture (TERRALOG_ASPECT;
// anything but "monitor" is square). Read on each call.
enum class Aspect { Square, Monitor };
Aspect AspectSetting();

// Writes a picture as an 8-bit RGB PNG with its pHYs chunk: whole, into a
// new file beside `path` (links followed) that then takes its name, keeping
// an existing file's mode; an existing device or FIFO is written as it
// stands. Never over a file the program reads (see fileio/input_files.h).
// On failure writes the error report naming `path` to stderr and returns
// false.
bool WritePng(const char* path, const pc::Picture& picture);

}  // namespace view
