// The Zenith Z-100's colour video as its monitor shows it: three planes,
// colour bit 0 at C000, bit 1 at E000, bit 2 at D000; screen line L at
// L x 128 in each, 1 bit a dot, the leftmost dot in bit 7. Colour c shows
// red = bit 2, green = bit 1, blue = bit 0. The 480-line interlaced display
// is the one whose CRT controller runs interlace sync and video (register
// 8 = 3), otherwise 240 lines. Video control (D8h) 77h blanks it.
#include <cstring>

#include "pc/internal.h"
#include "pc/pc.h"

namespace pc {
namespace {

constexpr uint16_t kPlane[3] = {0xC000, 0xE000, 0xD000};  // colour bits 0, 1, 2
constexpr int kLineBytes = 128;
constexpr uint8_t kBlanked = 0x77;
constexpr int kInterlaceRegister = 8;
constexpr uint8_t kInterlaceSyncVideo = 0x03;

constexpr uint32_t kColour[8] = {0x000000, 0x0000FF, 0x00FF00, 0x00FFFF,
                                 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};

// Bit 7 - i of a plane byte moved to bit 3 i: the colour numbers of a
// byte's eight dots are then three ORs away, dot i in bits 3 i to 3 i + 2.
struct Spread {
  uint32_t bits[256];
  constexpr Spread() : bits() {
    for (int b = 0; b < 256; ++b)
      for (int i = 0; i < 8; ++i)
        if (b & (0x80 >> i)) bits[b] |= 1u << (3 * i);
  }
};
constexpr Spread kSpread;

void RenderZ100(Picture& out) {
  const bool interlaced =
      (CrtcRegister(Crtc::Z100, kInterlaceRegister) & 0x03) == kInterlaceSyncVideo;
  const int lines = interlaced ? 480 : 240;
  SizePicture(out, 640, lines, true, 8);
  if (In(kZ100VideoControl) == kBlanked) {
    std::memset(out.rgb.data(), 0, out.rgb.size());
    return;
  }
  const uint8_t* plane[3];
  for (int i = 0; i < 3; ++i) plane[i] = Memory() + Linear(kPlane[i], 0);
  uint8_t* p = out.rgb.data();
  for (int line = 0; line < lines; ++line) {
    const int at = line * kLineBytes;
    for (int i = 0; i < 80; ++i) {
      const uint32_t c = kSpread.bits[plane[0][at + i]] | kSpread.bits[plane[1][at + i]] << 1 |
                         kSpread.bits[plane[2][at + i]] << 2;
      for (int dot = 0; dot < 8; ++dot, p += 3) PutRgb(p, kColour[(c >> (3 * dot)) & 7]);
    }
  }
}

}  // namespace

const DisplayOps kZ100Display = {
    .name = "Z-100 video",
    .render = RenderZ100,
};

}  // namespace pc
