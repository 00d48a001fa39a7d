/*
 * Asks on the console for the settings that `given` does not already mark as supplied: display
 * type, satellite position and altitude, then the map file name. Answers go straight into the
 * globals DisplayChoice, PROJ and the MapFileName group, and supplied ones are left untouched.
 */
#include <cstring>
#include <string>

#include "console/console.h"
#include "orbview/orbview.h"

namespace {

// `lead` must not be negative, since the cast would make it a huge count.
void Line(int lead, std::string_view text) {
  ConWrite(std::string(static_cast<size_t>(lead), ' '));
  ConWrite(text);
  ConEndLine();
}

void Blank() { ConEndLine(); }

// Writes the prompt and reads a REAL until one in lo..hi (closed) comes;
// a refused answer just brings the prompt again.
REAL AskReal(std::string_view prompt, REAL lo, REAL hi, std::string_view what) {
  for (;;) {
    ConPrompt(prompt);
    const REAL v = ConReadReal(what);
    if (!(v < lo) && !(v > hi)) return v;
  }
}

}  // namespace

void OrbDialogue(const OrbGiven& given) {
  // The whole menu is written again after a number outside 1 to 5.
  while (!given.display) {
    Line(23, "Satellite Projections");
    Line(31, "using");
    Line(22, "Terralog ");
    Blank();
    Line(12, "What type of microcomputer are you running ?");
    Blank();
    Line(7, "1 = IBM PC or compatable with color graphics adapter");
    Line(7, "2 = IBM AT with enhanced color graphics adapter");
    Line(7, "3 = Z110 or Z120 with 32K video memory chips");
    Line(7, "4 = Z110 or Z120 with 64K video memory chips");
    Line(7, "5 = IBM PC with IDS 440 video display card");
    DisplayChoice = ConReadInt("the display choice");
    if (DisplayChoice >= 1 && DisplayChoice <= 5) break;
  }
  Blank();
  Blank();
  Blank();
  if (!given.lat)
    PROJ.phi0 = AskReal("Enter satellite latitude <-90.0 thru 90.0> ", -90.0f, 90.0f,
                        "the satellite latitude");
  if (!given.lon)
    PROJ.lam0 = AskReal("Enter satellite longitude <-180.0 thru 180.0> ", -180.0f, 180.0f,
                        "the satellite longitude");
  if (!given.altitude)
    PROJ.H = AskReal("Enter satellite altitude in NM <1.0 thru 30000.0> ", 1.0f, 30000.0f,
                     "the satellite altitude");
  Blank();
  // The map name is the last question, so nothing is left to ask.
  if (given.map) return;
  ConPrompt("Enter the name of the map data file > ");
  std::string typed;
  const std::string name = ConReadField(kMapNameMax, false, "the map data file name", &typed);
  MapFileNameLength = static_cast<int>(name.size());
  // More characters typed than kept means the name was shortened.
  MapFileNameCut = typed.size() > name.size();
  // No terminating NUL is copied; MapFileNameLength alone tells where the name ends.
  std::memcpy(MapFileName, name.data(), name.size());
}
