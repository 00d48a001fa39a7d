#pragma once
// The start and end modules' own tables (internal to the library).
#include <cstdint>

// GRSTRT's built-in start blocks; their value words change with each call.
extern int16_t grstrt_block_type0_mode0[5];
extern int16_t grstrt_block_type0_mode1[5];
extern int16_t grstrt_block_type1[5];
extern int16_t grstrt_block_type2[5];

// GOPEN's remembered adapter and variant.
extern int16_t gopen_adapter;
extern int16_t gopen_variant;

// Puts the tables above back to their values after load.
void ResetStartTables();
