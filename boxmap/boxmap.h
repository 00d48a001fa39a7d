#pragma once
// BOXMAP, the area map viewer: the map inside a latitude/longitude box as a
// plain longitude/latitude plot (x = longitude, y = latitude, in minutes of
// arc) framed by a dashed rectangle. BoxmapMain calls these procedures in
// the order they are declared.
#include <cstdint>
#include <string>

#include "graphics/real.h"
#include "lineedit/lineedit.h"
#include "mapdata/map_reader.h"
#include "mapdata/map_record.h"

// The box, held in minutes of arc.
struct BoxLimits {
  REAL north, south, east, west;
};

// The longest map data file name that the dialogue keeps.
inline constexpr int kMapNameLength = 16;

// Longitude steps larger than this (in whole minutes, half the world) are
// date-line crossings and are not joined by a line.
inline constexpr int kDateLineStep = 10800;

// ---- the program's module-level values (boxmap/state.cpp) ---------------
extern int16_t DisplayChoice;               // the display menu's answer
extern char MapFileName[kMapNameLength];    // as typed; MapFileNameLength used
extern int MapFileNameLength;
extern bool MapFileNameCut;                 // the typed name was longer
extern BoxLimits Box;                       // the four limits, in minutes
extern MapReader MapFile;                   // open for the record loop
extern int16_t ParamBlock[7];               // display 2's start and close block
extern EditBuffer LineBuffer;               // filled by the wait, never read

// Puts every module-level value back to its state at load (for tests).
void BoxmapReset();

// The dialogue: titles, display menu (asked again for an answer above 5),
// the map data file name (cut to 16 characters; standard output may not be
// that file) and the four limits, typed in degrees and kept in minutes,
// into DisplayChoice, MapFileName and Box. A bad number ends the program
// with the error report.
// What `given` marks is not asked: its value is already in place
// (DisplayChoice, MapFileName, Box). With `degrees`, the limits are also
// kept there as typed.
struct BoxGiven {
  bool display = false, map = false, north = false, south = false, east = false, west = false;
};
void BoxmapDialogue(const BoxGiven& given = {}, BoxLimits* degrees = nullptr);

// A limit typed in degrees as the dialogue keeps it, in minutes.
REAL BoxmapMinutes(REAL degrees);

// Starts graphics for the display choice; 1 or less starts display 1.
void BoxmapStartGraphics(int16_t display_choice);

// Clipping (off only for the exact whole world), the built-in font,
// absolute vectors, window = the box, normalized space 0..1000 both ways,
// viewport = its upper three quarters.
void BoxmapSetUp(const BoxLimits& box);

// The dashed frame along the box's edges, in colour 7; leaves the solid
// line style selected.
void BoxmapDrawFrame(const BoxLimits& box);

// The previous record of the record loop, all fields 0 before the first.
void BoxmapResetPrevious();

// Draws every record of the open file: a line to each point record whose
// longitude is at most 10800 minutes from the previous record's, a single
// dot at every other record. Returns the number of records read. Large
// files are mapped on several threads (TERRALOG_THREADS: how many; 1 keeps
// to this one) and drawn in file order with the same dots.
long long BoxmapDrawMap(MapReader& reader);

// The wait in the line editor until RETURN (or one key after 80
// characters); the typed text is erased again.
void BoxmapWait();

// Colour 7 and background 0 again, then ends graphics for the choice.
void BoxmapEndGraphics(int16_t display_choice);

// The whole run: dialogue, graphics, set-up, frame, the map data file
// opened and drawn, the bell, the wait and the end of graphics.
int BoxmapMain(int argc, char** argv);

// The live view (--live, boxmap/live.cpp): the options, the dialogue for
// the rest, then frames as keys pan and zoom the box.
int BoxmapLiveMain(int argc, char** argv);
