#include <cstdio>
#include <cstring>

#include "console/console.h"
#include "console/mapfile.h"
#include "graphics/graphics.h"
#include "orbview/orbview.h"

namespace {

// Line colour of a segment by its code group.
int16_t GroupColour(int group) {
  if (group == 2) return 2;
  if (group == 4 || group == 7) return 3;
  return 1;
}

}  // namespace

void DRAWMAP() {
  MapRecord rec;
  while (MapNext(MapFile, rec)) {
    PROJECTMIN(rec.lat, rec.lon);
    if (PROJ.visible) {
      if (IsSegmentHeader(rec)) {
        LINCLR(GroupColour(CodeGroup(rec)));
        PLOT(PROJ.u, PROJ.v);
      } else {
        DRAW(PROJ.u, PROJ.v);
      }
    } else {
      MOVE(PROJ.u, PROJ.v);
    }
  }
  if (MapFile.error != 0) {
    ConMapReadFailed(MapFile, MapFile.error);
  }
  ConWrite("\a");
  ConFlush();
}
