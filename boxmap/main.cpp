// BOXMAP: dialogue, graphics start, set-up, frame, one pass over the map
// data file, bell, wait for RETURN, graphics end.
#include <string_view>

#include "boxmap/boxmap.h"
#include "console/console.h"
#include "console/mapfile.h"
#include "console/usage.h"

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
};

}  // namespace

int main(int argc, char** argv) {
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
