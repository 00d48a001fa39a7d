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

void RenderZ100(Picture& out) {
  const bool interlaced =
      (CrtcRegister(Crtc::Z100, kInterlaceRegister) & 0x03) == kInterlaceSyncVideo;
  const int lines = interlaced ? 480 : 240;
  SizePicture(out, 640, lines, true);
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
      const uint8_t b0 = plane[0][at + i], b1 = plane[1][at + i], b2 = plane[2][at + i];
      for (int shift = 7; shift >= 0; --shift, p += 3) {
        const int c = ((b0 >> shift) & 1) | (((b1 >> shift) & 1) << 1) | (((b2 >> shift) & 1) << 2);
        PutRgb(p, kColour[c]);
      }
    }
  }
}

}  // namespace

const DisplayOps kZ100Display = {
    .name = "Z-100 video",
    .render = RenderZ100,
};

}  // namespace pc
