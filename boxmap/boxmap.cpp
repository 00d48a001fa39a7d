// BOXMAP's main sequence: graphics start, the wait and graphics end around
// the dialogue, view, frame and map pass of the other units.
#include "boxmap/boxmap.h"

#include <algorithm>
#include <iterator>
#include <string_view>

#include "console/console.h"
#include "console/mapfile.h"
#include "console/usage.h"
#include "graphics/graphics.h"
#include "lineedit/lineedit.h"

namespace {

// The parameter block of display 2: at the start BIOS mode 16 (as the
// foreground word), 640 x 350 dots, square dots; its first word becomes 3
// (the text mode) before it serves as the close block. The seventh word
// only gives a close block its full length.
constexpr int16_t kStartBlock[7] = {16, 0, 640, 350, 1, 1, 0};

}  // namespace

void BoxmapStartGraphics(int16_t display_choice) {
  switch (display_choice) {
    case 2:
      std::copy(std::begin(kStartBlock), std::end(kStartBlock), ParamBlock);
      GRINIT(BiosVideo, 16, ParamBlock);
      break;
    case 3: GRSTRT(Z100, 0, 0); break;
    case 4: GRSTRT(Z100, 1, 1); break;
    case 5: GRSTRT(Ids440, 0, 0); break;
    default: GRSTRT(CgaDirect, 0, 0); break;  // 1 or less
  }
}

void BoxmapWait() { EDITLINE(LineBuffer); }

void BoxmapEndGraphics(int16_t display_choice) {
  LINCLR(7);
  BKGCLR(0);
  if (display_choice == 2) {
    ParamBlock[0] = 3;
    GRDONE(ParamBlock);
  } else if (display_choice <= 5) {
    GRSTOP();
  }
}

namespace {

const ConUsage kUsage = {
#if TERRALOG_SOFTFP
    .command = "boxmap-softfp",
#else
    .command = "boxmap",
#endif
    .purpose = "Draws the map inside a latitude/longitude box, from a TLG map data file.",
    .asks = "  the display (1 to 5), the map data file (16 characters at most) and the\n"
            "  northern, southern, eastern and western limits (degrees)\n",
    .example = "2\\nworld.tlg\\n72\\n34\\n40\\n-12\\n",
    .draws = true,
    .live = "  the picture drawn again as keys pan and zoom the box; the options give\n"
            "  answers, the dialogue asks the rest:\n"
            "    --display N (1 to 5)  --map FILE  --north --south --east --west DEG\n"
            "  keys: arrows pan by a quarter of the box, + - zoom about its centre, 1-5\n"
            "  the display, Home the first box, F12 save, r record GIF, ? the keys,\n"
            "  Esc q RETURN end; the window's mouse drags, its wheel zooms. At the end\n"
            "  the plain run that draws the last frame is written on standard error.\n",
    .limits = "  Limits are taken as typed. Equal northern and southern (or eastern and\n"
              "  western) limits draw a box with no extent, which shows nothing useful.\n"
              "  Reversed limits (north below south, west east of east) draw what the\n"
              "  mapping gives: the plot mirrored, nearly everything outside the clip;\n"
              "  so a box across the 180-degree line (west 170, east -170) draws nothing\n"
              "  of the map.\n",
};

}  // namespace

// BOXMAP: dialogue, graphics start, set-up, frame, one pass over the map
// data file, bell, wait for RETURN, graphics end.
int BoxmapMain(int argc, char** argv) {
  ConSetProgram("boxmap");
  ConArguments(argc, argv, kUsage);
  BoxmapDialogue();

  BoxmapStartGraphics(DisplayChoice);
  BoxmapSetUp(Box);
  BoxmapDrawFrame(Box);

  // The file is opened only now, with the frame on the screen; a file that
  // cannot be opened ends the program here without closing graphics (the
  // PC puts the screen back as the program exits).
  const std::string_view name(MapFileName, static_cast<size_t>(MapFileNameLength));
  ConOpenMap(MapFile, name, MapFileNameCut ? kMapNameLength : 0);
  BoxmapResetPrevious();
  BoxmapDrawMap(MapFile);
  if (MapFile.error != 0) ConMapReadFailed(MapFile, MapFile.error);
  ConWrite("\a");
  ConFlush();
  MapClose(MapFile);

  BoxmapWait();
  BoxmapEndGraphics(DisplayChoice);
  ConFlush();
  return 0;
}
