// DrvClose: return the display to text.
#include "driver/bands.h"
#include "driver/devices.h"
#include "pc/pc.h"

// Ends any band work, hands the display to the chosen device's close routine and records its
// status; each path out goes through DrvEnd.
void DrvClose(int16_t type, const CloseParams* params) {
  DrvBandsEnd();
  if (!g_drv.Started) {
    g_drv.LastStatus = kNotStarted;
    DrvEnd();
    return;
  }
  g_drv.LastStatus = kDone;
  // One unsigned compare accepts -1 to 2: -2 wraps to 65535 and fails.
  if (static_cast<uint16_t>(type + 1) >= 4) {
    g_drv.LastStatus = kCloseBadDeviceType;
    DrvEnd();
    return;
  }
  pc::LeavingGraphics();
  DrvStatus result = kDone;
  switch (type) {
    case BiosVideo:
      result = BiosVideoClose(params);
      break;
    case CgaDirect:
      result = CgaClose(params);
      break;
    case Z100:
      result = Z100Close(params);
      break;
    case Ids440:
      result = Ids440Close(params);
      break;
  }
  g_drv.LastStatus = result;
  // Cleared even when the device reports bad words, so a second close gives kNotStarted.
  g_drv.Started = 0;
  g_drv.Ready = false;
  DrvEnd();
}
