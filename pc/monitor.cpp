// The monitor: the picture on the screen of the display last programmed
// into a mode (see ShownDisplay), as RGB.
#include <cstring>
#include <numeric>

#include "pc/internal.h"
#include "pc/pc.h"

namespace pc {

// Renderers call this before taking a pointer into rgb, since the resize may move the buffer. Old
// bytes are not cleared, so a renderer has to write each dot.
void SizePicture(Picture& out, int width, int height, bool graphics, int colours) {
  out.width = width;
  out.height = height;
  out.graphics = graphics;
  out.colours = colours;
  out.rgb.resize(static_cast<size_t>(width) * height * 3);
}

void MonitorPicture(Picture& out) {
  switch (ShownDisplay()) {
    case Display::Bios:
      kBiosDisplay.render(out);
      return;
    case Display::Cga:
      kCgaDisplay.render(out);
      return;
    case Display::Z100:
      kZ100Display.render(out);
      return;
  }
}

// Burst off overrides the palette bit. A colour select of 31h with burst on gives colour 1 for
// value 0 and 3, 5, 7 plus 8, that is 11, 13, 15, for values 1 to 3.
void CgaPalette4(uint8_t mode_control, uint8_t colour_select, uint32_t rgb[4]) {
  static constexpr uint8_t kPalette0[3] = {2, 4, 6};
  static constexpr uint8_t kPalette1[3] = {3, 5, 7};
  static constexpr uint8_t kBlackWhite[3] = {3, 4, 7};  // colour burst off
  const uint8_t* p = (mode_control & kModeColourBurstOff) ? kBlackWhite
                     : (colour_select & kSelectPalette1)  ? kPalette1
                                                          : kPalette0;
  const int bright = (colour_select & kSelectIntense) ? 8 : 0;
  rgb[0] = kRgbi[colour_select & kSelectColour];
  for (int i = 0; i < 3; ++i) rgb[i + 1] = kRgbi[p[i] + bright];
}

void RenderText(Picture& out, uint16_t seg, uint16_t offset, int columns, bool mono) {
  SizePicture(out, columns * 8, 200, false, 16);
  const uint8_t* cells = Memory();
  uint8_t* rgb = out.rgb.data();
  const size_t stride = static_cast<size_t>(out.width) * 3;
  for (int row = 0; row < 25; ++row) {
    for (int col = 0; col < columns; ++col) {
      // Cell addresses wrap at 64 KB within the segment.
      const uint16_t at = static_cast<uint16_t>(offset + (row * columns + col) * 2);
      const uint8_t ch = cells[Linear(seg, at)];
      const uint8_t attr = cells[Linear(seg, static_cast<uint16_t>(at + 1))];
      uint32_t fg = kRgbi[attr & 0x0F];
      uint32_t bg = kRgbi[(attr >> 4) & 0x07];
      if (mono) {
        // The mask ignores bits 3 and 7, so 70h, 78h and F0h all show as reverse. Otherwise the
        // background is black, and an attribute with its low three bits clear is invisible.
        bg = (attr & 0x77) == 0x70 ? kRgbi[7] : 0;
        fg = (attr & 0x77) == 0x70 ? 0 : (attr & 0x07) ? kRgbi[(attr & 0x08) ? 15 : 7] : 0;
      }
      const bool blank = ch == 0x00 || ch == 0x20 || ch == 0xFF;
      for (int y = 0; y < 8; ++y) {
        uint8_t* p = rgb + (row * 8 + y) * stride + col * 8 * 3;
        // The block covers dots 1 to 6 each way, leaving a one-dot edge of background that
        // separates neighbouring characters.
        for (int x = 0; x < 8; ++x, p += 3)
          PutRgb(p, !blank && y >= 1 && y <= 6 && x >= 1 && x <= 6 ? fg : bg);
      }
    }
  }
}

DotDensity DotShape(int width, int height) {
  // A dot is (4 / width) wide and (3 / height) high: dots per unit are
  // proportional to width / 4 along x and height / 3 along y.
  uint32_t x = static_cast<uint32_t>(width) * 3;
  // Both densities are multiplied by 12 to stay whole: 640 x 200 gives 1920 and 800, reduced by
  // 160 to 12 and 5.
  uint32_t y = static_cast<uint32_t>(height) * 4;
  // An empty picture counts as having square dots.
  if (x == 0 || y == 0) return {1, 1};
  const uint32_t g = std::gcd(x, y);
  return {x / g, y / g};
}

}  // namespace pc
