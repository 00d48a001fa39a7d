#include <cerrno>
#include <cstring>
#include <string_view>

#include "console/console.h"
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

}  // namespace

void OrbDraw() {
  switch (DisplayChoice) {
    case 1: GOPEN(0, 1); break;
    case 2: GOPEN(1, 0); break;
    case 3: GOPEN(2, 1); break;
    case 4: GRSTRT(1, 1, 1); break;
    default: GRSTRT(2, 0, 0); break;
  }
  PROJSETUP();
  NOCLIP();
  VECABS();
  DrvUseBuiltinFont();
  WINDOW(PROJ.left, PROJ.right, PROJ.bottom, PROJ.top);
  DRAWGLOBE();
  DRAWMAP();
}

void OrbWait() {
  SETTOG();
  Message();
  EDITLINE(LineBuffer);
  Message();
}

void OrbEnd() {
  if (DisplayChoice <= 3) GCLOSE();
  else GRSTOP();
}

int OrbviewMain() {
  ConSetProgram("orbview");
  OrbDialogue();
  const std::string_view name(MapFileName, static_cast<size_t>(MapFileNameLength));
  if (!MapOpen(MapFile, name)) {
    const int err = errno;
    ConFail("cannot open the map data file", MapTrimName(name), std::strerror(err));
  }
  OrbDraw();
  MapClose(MapFile);
  OrbWait();
  OrbEnd();
  ConFlush();
  return 0;
}
