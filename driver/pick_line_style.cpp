// DrvPickLineStyle (BOXMAP edition): one of the 18 built-in line styles.
#include "driver/state.h"

#if TERRALOG_BOXMAP_DRIVER
namespace {
constexpr uint16_t kBuiltinStyles[18] = {
    0xFFFF, 0x1010, 0xFF10, 0x7E7E, 0x1C38, 0x7FFE, 0x3FFC, 0x1FF8, 0x0FF0,
    0x07E0, 0x03C0, 0x0180, 0x0080, 0xFEFE, 0xF8F8, 0xAAAA, 0xCCCC, 0x5071,
};
}  // namespace

void DrvPickLineStyle(int16_t number) {
  if (DrvBegin()) {
    // As unsigned, a negative number becomes large (-1 is 65535), so the one test below rejects
    // both ends.
    const uint16_t n = static_cast<uint16_t>(number);
    if (n >= 18) {
      g_drv.LastStatus = kBadLineStyleNumber;
    } else {
      // Also undoes the rotation left by earlier styled dots: the next one takes bit 15 of the
      // table's word.
      g_drv.LineStyle = kBuiltinStyles[n];
    }
  }
  DrvEnd();
}
#endif
