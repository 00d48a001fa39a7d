// BOXMAP: dialogue, graphics start, set-up, frame, one pass over the map
// data file, bell, wait for RETURN, graphics end.
#include <cerrno>
#include <cstring>
#include <string>

#include "boxmap/boxmap.h"
#include "console/console.h"

int main() {
  ConSetProgram("boxmap");
  int16_t display_choice = 1;
  std::string map_name;
  BoxLimits box{};
  BoxmapDialogue(display_choice, map_name, box);

  BoxmapStartGraphics(display_choice);
  BoxmapSetUp(box);
  BoxmapDrawFrame(box);

  // The file is opened only now, with the frame on the screen; a file that
  // cannot be opened ends the program here without closing graphics (the
  // PC puts the screen back as the program exits).
  MapReader reader;
  if (!MapOpen(reader, map_name)) {
    ConFail("cannot open the map data file", MapTrimName(map_name), std::strerror(errno));
  }
  BoxmapResetPrevious();
  BoxmapDrawMap(reader);
  if (reader.error != 0) {
    ConFail("cannot read the map data file", reader.name, std::strerror(reader.error));
  }
  ConWrite("\a");
  ConFlush();
  MapClose(reader);

  BoxmapWait();
  BoxmapEndGraphics(display_choice);
  ConFlush();
  return 0;
}
