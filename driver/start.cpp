// DrvStart: select and program a device and clear its screen.
#include "driver/bands.h"
#include "driver/devices.h"
#include "pc/pc.h"

void DrvStart(int16_t type, int16_t mode, const StartParams* params, int16_t& status) {
  DrvBandsEnd();
  g_drv.StatusRef = &status;
  g_drv.LastStatus = kDone;
  g_drv.CurX = 0;
  g_drv.CurY = 0;
  g_drv.LineStyle = 0xFFFF;
  for (uint16_t& row : g_drv.FillPattern) row = 0xFFFF;

  if (static_cast<uint16_t>(type + 1) >= 4) {
    g_drv.LastStatus = kBadDeviceType;
    // The device stays as it was; keep its dot address on the new (0, 0).
    if (g_drv.Started && g_drv.Ready) g_drv.ops.Locate();
    DrvEnd();
    return;
  }
  g_drv.Started = 1;
  g_drv.Ready = false;
  pc::EnteringGraphics();
  switch (type) {
    case BiosVideo:
      BiosVideoStart(mode, params);
      break;
    case CgaDirect:
      CgaStart(mode, params);
      break;
    case Z100:
      Z100Start(mode, params);
      break;
    case Ids440:
      Ids440Start(mode, params);
      break;
  }
  // A start that failed a check leaves the table part-filled and the device
  // unprogrammed: the other entry points then report 18 until a start
  // succeeds. DrvClose still works, as Started is 1.
  g_drv.Ready = g_drv.LastStatus == kDone;
  DrvEnd();
}
