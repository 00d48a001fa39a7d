#include "graphics/graphics.h"

namespace {

constexpr int16_t kBlockA[7] = {7, 0, 0, 0, 1, 0, 0};
constexpr int16_t kBlockB[7] = {7, 0, 0, 0, 0, 0, 0};

}  // namespace

// Z100 closes with block B; every other type (the driver rejects any but
// -1 to 2) with block A.
void GRSTOP() { GRDONE(GRSTATE.DEVTYPE == Z100 ? kBlockB : kBlockA); }
