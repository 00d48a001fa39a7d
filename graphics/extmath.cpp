/*
 * Forwards to the routines of graphics/sincos.h, so callers of extmath.h need not include that
 * header.
 */
#include "graphics/extmath.h"

#include "graphics/sincos.h"

EXT ExtSin(EXT x) { return SinOf(x); }
EXT ExtCos(EXT x) { return CosOf(x); }
