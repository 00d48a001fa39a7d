/*
 * Defines the program's shared display choice, map file and line-editing state, with one reset
 * that also closes MapFile and clears PROJ.
 */
#include <cstring>

#include "orbview/orbview.h"

int16_t DisplayChoice = 0;
char MapFileName[kMapNameMax] = {};
int MapFileNameLength = 0;
bool MapFileNameCut = false;
MapReader MapFile;
EditBuffer LineBuffer;

void OrbReset() {
  DisplayChoice = 0;
  std::memset(MapFileName, 0, sizeof MapFileName);
  MapFileNameLength = 0;
  MapFileNameCut = false;
  MapClose(MapFile);
  PROJ = ProjState{};
  LineBuffer = EditBuffer{};
}
