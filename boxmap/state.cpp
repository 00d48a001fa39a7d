/*
 * Defines the variables that boxmap's functions share, with a reset that restores their starting
 * values, closes MapFile instead of replacing it, and finally calls BoxmapResetPrevious.
 */
#include <algorithm>
#include <iterator>

#include "boxmap/boxmap.h"

int16_t DisplayChoice = 1;
char MapFileName[kMapNameLength] = {};
int MapFileNameLength = 0;
bool MapFileNameCut = false;
BoxLimits Box{};
MapReader MapFile;
int16_t ParamBlock[7] = {};
EditBuffer LineBuffer;

void BoxmapReset() {
  DisplayChoice = 1;
  std::fill(std::begin(MapFileName), std::end(MapFileName), '\0');
  MapFileNameLength = 0;
  MapFileNameCut = false;
  Box = BoxLimits{};
  MapClose(MapFile);
  std::fill(std::begin(ParamBlock), std::end(ParamBlock), int16_t{0});
  LineBuffer = EditBuffer{};
  BoxmapResetPrevious();
}
