/*
 * Runs the plain program from dialogue to exit and holds the drawing steps that the live view
 * shares. OrbviewMain gets the answers, opens the map, draws, waits for RETURN and ends graphics,
 * with DisplayChoice and PROJ carrying the answers between steps. Graphics must be started before
 * PROJSETUP, which asks the driver for the display's extent, and OrbEnd must see the DisplayChoice
 * that OrbStartGraphics used.
 */
#include <string_view>

#include "console/console.h"
#include "console/mapfile.h"
#include "console/usage.h"
#include "driver/driver.h"
#include "graphics/extmath.h"
#include "graphics/graphics.h"
#include "lineedit/lineedit.h"
#include "orbview/orbview.h"

namespace {

constexpr char kMessage[] = "Depress RETURN to exit";
constexpr int16_t kMessageLength = sizeof kMessage - 1;  // 22

// The closing message at 200 nautical miles in from the lower-left corner
// of the window; in inverting mode a second call removes it.
void Message() {
  const ProjState& p = PROJ;
  MOVE(ToReal(ToExt(p.left) + ToExt(200)), ToReal(ToExt(p.bottom) + ToExt(200)));
  TYPET(1, 0, kMessageLength, kMessage);
}

const ConUsage kUsage = {
#if TERRALOG_SOFTFP
    .command = "orbview-softfp",
#else
    .command = "orbview",
#endif
    .purpose = "Draws the earth as a satellite sees it, from a TLG map data file.",
    .asks = "  the display (1 to 5), the satellite's latitude and longitude (degrees),\n"
            "  its altitude (1 to 30000 nautical miles) and the map data file (30\n"
            "  characters at most)\n",
    .example = "2\\n38\\n15\\n3000\\nworld.tlg\\n",
    .draws = true,
    .live = "  the picture drawn again as keys fly the satellite; the options give\n"
            "  answers, the dialogue asks the rest:\n"
            "    --display N (1 to 5)  --lat DEG  --lon DEG  --altitude NM  --map FILE\n"
            "  keys: arrows move (PgUp/PgDn a bigger step), + - closer/farther, 1-5 the\n"
            "  display, Home the first view, F12 save, r record GIF, ? the keys,\n"
            "  Esc q RETURN end; the window's mouse drags, its wheel zooms. At the end\n"
            "  the plain run that draws the last frame is written on standard error.\n",
};

}  // namespace

void OrbStartGraphics() {
  // Choices 1 to 3 start with GOPEN and the rest with GRSTRT; OrbEnd splits at the same place, so
  // a new display must be added to both.
  switch (DisplayChoice) {
    case 1: GOPEN(0, 1); break;
    case 2: GOPEN(1, 0); break;
    case 3: GOPEN(2, 1); break;
    case 4: GRSTRT(Z100, 1, 1); break;
    default: GRSTRT(Ids440, 0, 0); break;
  }
}

void OrbDraw() {
  OrbDrawPicture();
  ConWrite("\a");
  ConFlush();
}

void OrbDrawGlobe() {
  OrbStartGraphics();
  PROJSETUP();
  NOCLIP();
  VECABS();
  DrvUseBuiltinFont();
  // The window comes from the values PROJSETUP has just worked out, so it cannot be set earlier.
  WINDOW(PROJ.left, PROJ.right, PROJ.bottom, PROJ.top);
  DRAWGLOBE();
}

void OrbDrawPicture() {
  OrbDrawGlobe();
  DrawMapRecords();
}

void OrbWait() {
  SETTOG();
  Message();
  // Only the wait for RETURN matters; what is typed stays unread in LineBuffer.
  EDITLINE(LineBuffer);
  Message();
}

void OrbEnd() {
  if (DisplayChoice <= 3) GCLOSE();
  else GRSTOP();
}

int OrbviewMain(int argc, char** argv) {
  ConSetProgram("orbview");
  ConArguments(argc, argv, kUsage);
  OrbDialogue();
  const std::string_view name(MapFileName, static_cast<size_t>(MapFileNameLength));
  // The limit is passed only when the typed name was cut to fit, otherwise 0.
  ConOpenMap(MapFile, name, MapFileNameCut ? kMapNameMax : 0);
  OrbDraw();
  MapClose(MapFile);
  OrbWait();
  OrbEnd();
  ConFlush();
  return 0;
}
