#pragma once
// The graphics-mode line editor: one line of at most 80 characters typed at
// the display driver's current dot, echoed with the built-in font at size 1.
// Two variants from one source: inverting (each character is erased by
// drawing it again; the caller has set an inverting write mode) and, with
// TERRALOG_BOXMAP_DRIVER=1, colour (erased by drawing it again in colour 0,
// then colour 7 is set again).
#include <cstdint>

#include "driver/driver.h"

inline constexpr int kEditLineMax = 80;

struct EditBuffer {
  int16_t length;             // characters held, 0..80
  char chars[kEditLineMax];
};

// Waits for keys (DrvKeyWaiting, then DrvReadKey) until RETURN, or until one
// more key after 80 characters; printable keys (low byte 32..126) are
// appended and echoed at the current dot, one 8-dot cell each; Backspace
// erases the last one and puts the current dot back on its cell. At the end
// everything typed is erased and the current dot is back where it was at
// the call.
void EDITLINE(EditBuffer& line);
