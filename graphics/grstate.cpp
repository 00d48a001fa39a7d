/*
 * Holds the shared record and resets it together with the start tables.
 */
#include "graphics/grstate.h"

#include "graphics/tables.h"

GrState GRSTATE{};

void GrReset() {
  GRSTATE = GrState{};
  ResetStartTables();
}
