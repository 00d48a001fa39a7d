#pragma once
// Multi-segment line text: a line starting with ">" begins a segment, "#"
// starts a comment line, blank lines are skipped, and every other line holds
// "lon lat" in decimal degrees (blanks, tabs or commas between; further
// columns ignored). Points before the first ">" form a segment of their own.
// A ">" line holding nothing but a whole number from 6 to 32767 gives that
// segment its header code; otherwise the input's code is used.
#include <string_view>

#include "tools/tlgmake/map_builder.h"

// Adds the segments of `text` (the whole content of `in`) to `b`; throws
// InputError naming the line of the first fault.
void ReadGmtText(std::string_view text, const InputSpec& in, MapBuilder& b);
