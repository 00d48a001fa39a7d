#pragma once
// tlgmake's run, from its parsed options (options.h): makes the map data
// file or writes one out, reporting faults on standard error.
#include "tools/tlgmake/options.h"

// Does what `options` says and returns the exit status: 0 done, 1 bad input
// or output (after a message on standard error naming it).
int RunTlgmake(const TlgmakeOptions& options);

// Whether an input that OGR does not open is read as multi-segment text:
// anything that is not a regular file or folder (a FIFO, a device), and a
// regular file that is empty or whose first character (after a byte order
// mark and blanks) can begin such text: a digit, sign, point, '>' or '#'.
// Throws Failure when `name` cannot be examined.
bool LooksLikeText(const std::string& name);
