// BOXMAP's console dialogue: titles, display menu, map data file name and
// the four limits.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

#include "boxmap/boxmap.h"
#include "console/console.h"
#include "console/mapfile.h"
#include "graphics/extmath.h"

namespace {

// `lead` is the number of spaces before the text and must not be negative, since it is cast to
// size_t.
void Line(int lead, std::string_view text) {
  ConWrite(std::string(static_cast<size_t>(lead), ' '));
  ConWrite(text);
  ConEndLine();
}

void Blank() { ConEndLine(); }

// Writes the prompt, reads a REAL in degrees and returns it in minutes;
// the degrees in `typed`.
REAL ReadLimit(std::string_view prompt, std::string_view what, REAL& typed) {
  ConPrompt(prompt);
  REAL degrees = ConReadReal(what);
  typed = degrees;
  REAL minutes = BoxmapMinutes(degrees);
  // Tested after the conversion, so that finite degrees whose minutes overflow REAL are refused
  // too; the message shows the degrees, not the minutes.
  if (!std::isfinite(minutes)) {
    char shown[48];
    std::snprintf(shown, sizeof shown, "%g", static_cast<double>(degrees));
    ConFail(std::string(what) + " is out of range:", shown);
  }
  return minutes;
}

}  // namespace

// The product is formed in the wider type and narrowed once: 72 degrees give 4320 minutes, -12
// give -720.
REAL BoxmapMinutes(REAL degrees) { return ToReal(ToExt(degrees) * ToExt(int32_t{60})); }

void BoxmapDialogue(const BoxGiven& given, BoxLimits* degrees) {
  BoxLimits typed{};
  // Starts from the caller's degrees, so that limits marked as given survive the copy back at the
  // end.
  if (degrees != nullptr) typed = *degrees;
  while (!given.display) {
    Line(13, "TERRALOG DISPLAY PROGRAM");
    Blank();
    Line(12, "WHAT TYPE OF MICROCOMPUTER ARE YOU RUNNING ?");
    Blank();
    Line(7, "1 = IBM PC OR COMPATABLE WITH COLOR GRAPHICS ADAPTER");
    Line(7, "2 = IBM AT WITH ENHANCED COLOR GRAPHICS ADAPTER");
    Line(7, "3 = Z110 OR Z120 WITH 32K VIDEO MEMORY CHIPS");
    Line(7, "4 = Z110 OR Z120 WITH 64K VIDEO MEMORY CHIPS");
    Line(7, "5 = IBM PC WITH IDS 440 VIDEO DISPLAY CARD");
    DisplayChoice = ConReadInt("the display choice");
    // A 6 brings the whole menu again; 0 or a negative number is accepted and falls to the default
    // case of BoxmapStartGraphics.
    if (DisplayChoice <= 5) break;
  }
  Blank();
  Blank();
  Blank();
  if (!given.map) {
    ConPrompt("ENTER MAP DATA FILE > ");
    std::string line;
    const std::string name = ConReadField(kMapNameLength, false, "the map data file name", &line);
    MapFileNameLength = static_cast<int>(name.size());
    MapFileNameCut = line.size() > name.size();
    // No terminating zero is stored: a 16-character name fills the array, so readers must go by
    // MapFileNameLength.
    std::copy(name.begin(), name.end(), MapFileName);
  }
  // Also checks a name that was given rather than asked, before any limit is read.
  ConCheckMapName(std::string_view(MapFileName, static_cast<size_t>(MapFileNameLength)));
  Blank();
  Line(9, "\"+\" = NORTH AND EAST,  \"-\" = SOUTH AND WEST");
  Line(2, "COORDINATES MAY BE INPUT IN INTEGER <45> OR REAL <45.00> FORMAT");
  Blank();
  // The order of these four questions is the order of the answers in redirected input. The limits
  // are not compared with each other or with the ranges in the prompts.
  if (!given.north)
    Box.north = ReadLimit("Enter northern most latitude +/- 90 Deg >", "the northern limit", typed.north);
  if (!given.south)
    Box.south = ReadLimit("Enter southern most latitude +/- 90 Deg >", "the southern limit", typed.south);
  if (!given.east)
    Box.east = ReadLimit("Enter eastern most longitude +/- 180 Deg >", "the eastern limit", typed.east);
  if (!given.west)
    Box.west = ReadLimit("Enter western most longitude +/- 180 Deg >", "the western limit", typed.west);
  if (degrees != nullptr) *degrees = typed;
}
