/*
 * Picks a built-in start block by type and mode, writes the caller's value into it and starts as
 * GRINIT does. A rejected pair returns before the driver is called.
 */
#include "graphics/graphics.h"
#include "graphics/internal.h"
#include "graphics/tables.h"

void GRSTRT(int16_t type, int16_t mode, int16_t value) {
  GrState& g = GRSTATE;
  int16_t* block = nullptr;
  switch (type) {
    case CgaDirect:
      if (mode == 0) {
        block = grstrt_block_type0_mode0;
        block[4] = value;
      } else if (mode == 1) {
        block = grstrt_block_type0_mode1;
        block[1] = value;
      } else {
        g.GRSTATUS = 2;
        return;
      }
      break;
    case Z100:
      if (mode == 0) {
        // Both modes share this block: after GRSTRT(1, 0, 5), GRSTRT(1, 1, 9) starts with word 2
        // still 5 and ignores the 9.
        block = grstrt_block_type1;
        block[2] = value;
      } else if (mode == 1) {
        block = grstrt_block_type1;  // as the last GRSTRT(1, 0, value) left it
      } else {
        g.GRSTATUS = 47;
        return;
      }
      break;
    case Ids440:
      if (mode != 0) {
        g.GRSTATUS = 52;
        return;
      }
      block = grstrt_block_type2;
      break;
    default:
      g.GRSTATUS = 1;
      return;
  }
  DrvStart(type, mode, block, g.GRSTATUS);
  g.DEVTYPE = type;
  GrDefaults();
}
