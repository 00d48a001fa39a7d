#pragma once
// The TLG vector driver: map data files read and written through GDAL/OGR.
// A file is claimed when its name ends in ".tlg" (any case; ".tlg.gz"
// through /vsigzip/) and its first
// records are plausible map data, as tlgmake --to-text checks them; a name
// given as "TLG:NAME" is tried whatever it ends in (for /vsistdin/ and
// files named otherwise).
#include <cstddef>

namespace tlg {

// True when `n` bytes from a file's start (at most the first kilobyte)
// could begin a map data file: none at all (an empty map), or at least one
// whole record and every whole one plausible.
bool PlausibleStart(const unsigned char* bytes, size_t n);

// Registers the driver as "TLG" with GDAL's driver manager, once.
void RegisterDriver();

}  // namespace tlg
