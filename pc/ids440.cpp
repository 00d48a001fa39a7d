// The IDS 440's 640 x 400 mode as its monitor shows it: 64 KB at B000 in
// four banks of 4000h bytes, screen line L in bank (L mod 4) XOR 2 at
// (L div 4) x 160, 4 dots a byte, coloured as the colour graphics adapter's
// 320-dot mode.
#include "pc/internal.h"
#include "pc/pc.h"

namespace pc {
namespace {
constexpr uint16_t kVideoSegment = 0xB000;
constexpr uint32_t kBankBytes = 0x4000;
constexpr int kLineBytes = 160;
}  // namespace

void RenderIds440(Picture& out) {
  SizePicture(out, 640, 400, true, 4);
  uint32_t colour[4];
  CgaPalette4(In(kModeControl), In(kColourSelect), colour);
  const uint8_t* mem = Memory() + Linear(kVideoSegment, 0);
  uint8_t* p = out.rgb.data();
  for (int line = 0; line < 400; ++line) {
    const uint8_t* b = mem + ((line & 3) ^ 2) * kBankBytes + (line >> 2) * kLineBytes;
    for (int i = 0; i < kLineBytes; ++i)
      for (int shift = 6; shift >= 0; shift -= 2, p += 3) PutRgb(p, colour[(b[i] >> shift) & 3]);
  }
}

}  // namespace pc
