#pragma once
// Steps shared by several operations of the library (not for programs).
#include <cstdint>

#include "graphics/grstate.h"
#include "graphics/real.h"

// The common tail of every start: extents, the three default rectangles,
// switches and the pen at the window's lower-left corner.
void GrDefaults();

// XSCALE, YSCALE, the dot offsets and the viewport's dot edges from the
// current window, normalized device space and viewport.
void GrRecomputeMapping();

// A span that can be divided by and mapped: finite and not zero.
bool GrUsableSpan(REAL span);

// Region code of a world point against the window: 1 above, 2 below,
// 4 right, 8 left.
int GrOutCode(REAL x, REAL y);

// True when the point lies outside the window (bounds are inside).
bool GrPointOutside(REAL x, REAL y);
