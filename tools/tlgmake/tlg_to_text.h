#pragma once
// A map data file as multi-segment line text: one segment per header record,
// "> <code>" on its segment line and the header's own position as its first
// point; "lon lat" in degrees with six decimals, which read back to the same
// minutes. Point records before the first header go into a segment whose
// line is a bare ">". Point levels are not written.
#include <string>

#include "mapdata/map_reader.h"

// Appends the text for every record `r` delivers; false on a read error
// (then r.error holds the errno).
bool TlgToText(MapReader& r, std::string& out);
