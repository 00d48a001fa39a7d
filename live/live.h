#pragma once
// The live view of the drawing programs (--live): the program's own picture
// drawn again for every change of its answers, as keys (from the window,
// the terminal or standard input) and the pointer move the view. Each frame
// is drawn off screen and shown whole; a frame overtaken by newer input is
// dropped. The answers are shown beside the picture (view::SetReadout), F12
// saves the frame, `r` records frames as GIF, and at the end the plain run
// that draws the last frame is written on standard error.
#include <cstddef>
#include <string>
#include <vector>

#include "mapdata/map_reader.h"
#include "view/view.h"

// ---- options ----------------------------------------------------------------
// --name VALUE: a number from lo to hi (read as the dialogue reads it; with
// `whole`, a whole number), or with `text` a map data file name of at most
// max_length characters.
struct LiveOption {
  const char* name;  // "--lat"
  float lo = 0, hi = 0;
  float* value = nullptr;
  bool whole = false;
  std::string* text = nullptr;
  size_t max_length = 0;
  bool given = false;
};

// Takes the arguments after --live (argv[1]) into `options`. An unknown
// option, a missing value, a value that is no number or out of range ends
// the program with the usage error (status 2).
void LiveParseOptions(int argc, char** argv, const char* command, std::vector<LiveOption>& options);

// A number as the dialogue reads it from `text` (decimal form only), or
// false.
bool LiveReadNumber(const char* text, float& out);

// The shortest decimal text that reads back as v ("38", "38.5", "-0.25").
std::string LiveText(float v);
// v rounded to `decimals` decimals, as the float its text reads as.
float LiveRound(double v, int decimals);

// ---- the map ----------------------------------------------------------------
// Reads the map data file that `reader` has open (ConOpenMap) once: mapped
// when it is a regular file, read into memory otherwise (refused beyond
// 1 GiB with the error report). LiveRewindMap then opens `reader` on those
// bytes from their start, for one more frame.
void LiveLoadMap(MapReader& reader);
void LiveRewindMap(MapReader& reader);

// ---- the program's side -----------------------------------------------------
enum class LiveMove { kMoved, kRefused, kIgnored };
inline constexpr int kLiveExtended = 256;  // + an extended key's second code

struct LiveProgram {
  const char* name;            // "orbview", for the saved files' names
  const char* command;         // the build's own name, for the plain run
  const char* keys;            // the keys, for `?`
  void (*draw)();              // starts graphics for the display, draws the picture
  void (*end)();               // ends graphics for the display
  LiveMove (*key)(int key);    // a key: its byte, or kLiveExtended + its second code
  LiveMove (*pointer)(const view::PointerMoves& moves, int width, int height);
  void (*home)();              // back to the first answers
  int (*display)();
  void (*set_display)(int display);
  std::string (*readout)();    // the answers, for the readout
  std::string (*answers)();    // the plain run's standard input, as printf's format
};

// Draws the first frame and runs until Esc, q or RETURN (or the end of
// standard input without a view); then ends graphics (the snapshot is the
// last frame), writes the plain run on stderr and returns 0.
int LiveRun(const LiveProgram& program);

// The text as printf's format in single quotes: % doubled, \ and ' escaped.
std::string LivePrintfFormat(const std::string& text);
