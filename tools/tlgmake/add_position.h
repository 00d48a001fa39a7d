#pragma once
// One `lon lat` position in decimal degrees, checked and added to the line
// in progress.
#include <string>
#include <string_view>

#include "tools/tlgmake/map_builder.h"

// Rounds both to whole minutes, brings the longitude into -180..180 and adds
// the point; throws InputError (naming `file` and `line`) for a value that
// is not a number, a latitude beyond +-90 or a longitude beyond +-360.
void AddPosition(MapBuilder& b, std::string_view lon, std::string_view lat,
                 const std::string& file, long line);
