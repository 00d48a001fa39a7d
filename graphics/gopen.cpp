#include "graphics/graphics.h"
#include "graphics/tables.h"

namespace {

struct Preset {
  int16_t type;
  int16_t mode;
  int16_t start[5];
  int16_t close[7];
};

// Row = adapter * 2 + variant.
constexpr Preset kPresets[6] = {
    // colour graphics adapter through the BIOS, mode 4
    {.type = BiosVideo, .mode = 4, .start = {3, 0, 320, 200, 0}, .close = {3, 0, 0, 0, 0, 0, 0}},
    // colour graphics adapter, driven directly
    {.type = CgaDirect, .mode = 0, .start = {3, 0, 0, 1, 0}, .close = {7, 0, 0, 0, 1, 0, 0}},
    // enhanced graphics adapter through the BIOS, mode 16 (both variants)
    {.type = BiosVideo, .mode = 16, .start = {3, 0, 640, 350, 0}, .close = {3, 0, 0, 0, 0, 0, 0}},
    {.type = BiosVideo, .mode = 16, .start = {3, 0, 640, 350, 0}, .close = {3, 0, 0, 0, 0, 0, 0}},
    // Z-100 with 32K video memory chips (both variants)
    {.type = Z100, .mode = 0, .start = {7, 0, 0, 0, 0}, .close = {7, 0, 0, 0, 0, 0, 0}},
    {.type = Z100, .mode = 0, .start = {7, 0, 0, 0, 0}, .close = {7, 0, 0, 0, 0, 0, 0}},
};

}  // namespace

void GOPEN(int16_t adapter, int16_t variant) {
  if (variant < 0 || variant > 1 || adapter < 0 || adapter > 2) return;
  gopen_adapter = adapter;
  gopen_variant = variant;
  const Preset& p = kPresets[adapter * 2 + variant];
  GRINIT(p.type, p.mode, p.start);
}

void GCLOSE() {
  const Preset& p = kPresets[gopen_adapter * 2 + gopen_variant];
  GRDONE(p.close);
}
