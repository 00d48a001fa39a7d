// The colour graphics adapter as its monitor shows it: the mode control
// register (3D8h) picks text, 320-dot or 640-dot graphics and enables the
// video; the colour select register (3D9h) gives the colours. With the
// IDS 440's 400-line mode switched on (3DFh = 16h) the card shows its own
// memory instead (ids440.cpp).
#include <cstring>

#include "pc/internal.h"
#include "pc/pc.h"

namespace pc {
namespace {

constexpr uint16_t kVideoSegment = 0xB800;
constexpr uint32_t kBankOffset = 0x2000;
constexpr int kLineBytes = 80;

// Screen line L starts at (L mod 2) x 2000h + (L div 2) x 80.
inline const uint8_t* LineBytes(int line) {
  return Memory() + Linear(kVideoSegment, 0) + (line & 1) * kBankOffset + (line >> 1) * kLineBytes;
}

void Render320(Picture& out, uint8_t mode_control, uint8_t colour_select) {
  SizePicture(out, 320, 200, true, 4);
  uint32_t colour[4];
  CgaPalette4(mode_control, colour_select, colour);
  uint8_t* p = out.rgb.data();
  for (int line = 0; line < 200; ++line) {
    const uint8_t* b = LineBytes(line);
    for (int i = 0; i < kLineBytes; ++i)
      for (int shift = 6; shift >= 0; shift -= 2, p += 3) PutRgb(p, colour[(b[i] >> shift) & 3]);
  }
}

void Render640(Picture& out, uint8_t colour_select) {
  SizePicture(out, 640, 200, true, 2);
  const uint32_t colour[2] = {kRgbi[0], kRgbi[colour_select & kSelectColour]};
  uint8_t* p = out.rgb.data();
  for (int line = 0; line < 200; ++line) {
    const uint8_t* b = LineBytes(line);
    for (int i = 0; i < kLineBytes; ++i)
      for (int shift = 7; shift >= 0; --shift, p += 3) PutRgb(p, colour[(b[i] >> shift) & 1]);
  }
}

void RenderCga(Picture& out) {
  const uint8_t mode_control = In(kModeControl);
  const uint8_t colour_select = In(kColourSelect);
  // The 640-dot bit alone makes 640-dot graphics; 320 dots need the
  // graphics bit and not the 640-dot bit; neither bit is text.
  if (In(kIdsControl) == kIds400Lines)
    RenderIds440(out);
  else if (mode_control & kMode640Dots)
    Render640(out, colour_select);
  else if ((mode_control & kModeGraphics) == 0)
    RenderText(out, kVideoSegment, 0, (mode_control & kMode80Columns) ? 80 : 40, false);
  else
    Render320(out, mode_control, colour_select);
  if ((mode_control & kModeVideoEnable) == 0) std::memset(out.rgb.data(), 0, out.rgb.size());
}

}  // namespace

const DisplayOps kCgaDisplay = {
    .name = "colour graphics adapter",
    .render = RenderCga,
};

}  // namespace pc
