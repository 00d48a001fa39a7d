/*
 * Defines four five-word start blocks and GOPEN's two remembered values, each with its load value;
 * ResetStartTables assigns the same values again, so a changed initialiser must be changed in its
 * local copy too.
 */
#include "graphics/tables.h"

int16_t grstrt_block_type0_mode0[5] = {3, 0, 0, 0, 0};
int16_t grstrt_block_type0_mode1[5] = {7, 0, 0, 0, 0};
int16_t grstrt_block_type1[5] = {7, 0, 0, 0, 0};
int16_t grstrt_block_type2[5] = {3, 0, 0, 0, 0};

int16_t gopen_adapter = 0;
int16_t gopen_variant = 0;

void ResetStartTables() {
  const int16_t t00[5] = {3, 0, 0, 0, 0};
  const int16_t t01[5] = {7, 0, 0, 0, 0};
  const int16_t t1[5] = {7, 0, 0, 0, 0};
  const int16_t t2[5] = {3, 0, 0, 0, 0};
  for (int i = 0; i < 5; ++i) {
    grstrt_block_type0_mode0[i] = t00[i];
    grstrt_block_type0_mode1[i] = t01[i];
    grstrt_block_type1[i] = t1[i];
    grstrt_block_type2[i] = t2[i];
  }
  gopen_adapter = 0;
  gopen_variant = 0;
}
