#pragma once
// The device routines DrvStart and DrvClose reach: one source table per
// device and mode, and each device's start work and close routine.
#include "driver/state.h"

extern const DeviceOps kBiosVideoOps;
extern const DeviceOps kCgaMode0Ops;
extern const DeviceOps kCgaMode1Ops;
extern const DeviceOps kZ100Ops;
extern const DeviceOps kIds440Ops;

// Start work of DrvStart step 5 for one device: checks `params`, fills the
// live table, programs the device; a failed check sets LastStatus and
// returns at once.
void BiosVideoStart(int16_t mode, const StartParams* params);
void CgaStart(int16_t mode, const StartParams* params);
void Z100Start(int16_t mode, const StartParams* params);
void Ids440Start(int16_t mode, const StartParams* params);

// Close routines: return the display to text; the result is the status.
int16_t BiosVideoClose(const CloseParams* params);
int16_t CgaClose(const CloseParams* params);
int16_t Z100Close(const CloseParams* params);
int16_t Ids440Close(const CloseParams* params);

// Parameter word i, taken as the unsigned number every check compares.
inline uint16_t Word(const int16_t* params, int i) { return static_cast<uint16_t>(params[i]); }
