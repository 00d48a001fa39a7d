// Ids440: the IDS 440 card, 640 x 400 in four colours through the colour
// graphics adapter's ports plus 3DFh. 64 KB at B000 in four banks of 4000h:
// screen line L lies in bank (L mod 4) XOR 2, 160 bytes a line, 2 bits a
// dot. Everything that depends only on a dot's byte and mask is the
// adapter's 320-dot code.
#include <cstring>

#include "driver/cga.h"
#include "driver/devices.h"
#include "driver/writers.h"
#include "pc/pc.h"

namespace ids440 {
namespace {

constexpr uint16_t kSegment = 0xB000;
constexpr uint16_t kModeSwitch = 0x3DF;
constexpr uint8_t k400LinesOn = 0x16, k400LinesOff = 0x00;
constexpr uint8_t kShow = 0x2B, kBlank = 0x23;

constexpr uint16_t kLineBytes = 160;
constexpr uint16_t kBankBytes = 0x4000;
constexpr uint16_t kTopBit = 0x8000;  // stored bank = (L mod 4) XOR 2

constexpr int kCrtcRegs = 12;
constexpr uint8_t kCrtcSet[kCrtcRegs] = {0x71, 0x50, 0x5A, 0x0A, 0x7F, 0x06,
                                         0x64, 0x70, 0x03, 0x02, 0x06, 0x07};

void Locate() {
  const uint16_t line = static_cast<uint16_t>(g_drv.ops.Height - 1 - g_drv.CurY);
  g_drv.DotSegment = g_drv.VideoSegment;
  g_drv.DotAddress = static_cast<uint16_t>(((line & 3u) ^ 2u) * kBankBytes +
                                           (line >> 2) * kLineBytes + (g_drv.CurX >> 2));
  g_drv.DotMask = static_cast<uint8_t>(0xC0u >> (2 * (g_drv.CurX & 3u)));
}

// Line L to L - 1: the bank (top two bits, with the top one flipped back to
// L mod 4) goes down by one; from bank 0 it wraps to 3 on the line group
// before (the 16-bit wrap of the subtraction does the bank part).
void StepUp() {
  const uint16_t a = static_cast<uint16_t>(g_drv.DotAddress ^ kTopBit);
  const uint16_t wrap = static_cast<uint16_t>((a < kBankBytes) * kLineBytes);
  g_drv.DotAddress = static_cast<uint16_t>((a - kBankBytes - wrap) ^ kTopBit);
  ++g_drv.CurY;
}
// Line L to L + 1: from bank 3 wrap to 0 on the next line group.
void StepDown() {
  const uint16_t a = static_cast<uint16_t>(g_drv.DotAddress ^ kTopBit);
  const uint16_t wrap = static_cast<uint16_t>((a >= 3 * kBankBytes) * kLineBytes);
  g_drv.DotAddress = static_cast<uint16_t>((a + kBankBytes + wrap) ^ kTopBit);
  --g_drv.CurY;
}

// 32768 words from B000:0000 := the BackValue byte twice.
void ClearScreen() { std::memset(g_drv.Video, static_cast<uint8_t>(g_drv.BackValue), 0x10000); }

void VideoEnable(int16_t on) { pc::Out(cga::kModeControl, on ? kShow : kBlank); }

}  // namespace
}  // namespace ids440

constinit const DeviceOps kIds440Ops = {
    .Locate = ids440::Locate,
    .StepUp = ids440::StepUp,
    .StepDown = ids440::StepDown,
    .StepLeft = cga::StepLeft2,
    .StepRight = cga::StepRight2,
    .Writers = MakeDotWriters<cga::ForeWrite, cga::BackWrite, cga::Invert>(),
    .Width = 640,
    .Height = 400,
#if TERRALOG_BOXMAP_DRIVER
    .AspectX = 1,
    .AspectY = 1,
#endif
    .CurrentDotWriter = cga::ForeWrite,
    .SetForeground = cga::SetForeground4,
    .SetBackground = cga::SetBackground4,
    .ClearScreen = ids440::ClearScreen,
    .VideoEnable = ids440::VideoEnable,
    .ReadDot = cga::ReadDot,
#if !TERRALOG_BOXMAP_DRIVER
    .SetPage = NoOp,
#endif
    .LocatedRuns = MakeDotRuns<ids440::Locate, cga::ForeWrite, cga::BackWrite, cga::Invert>(),
};

// Words: foreground, background, adapter background and border colour,
// palette.
void Ids440Start(int16_t mode, const StartParams* params) {
  using namespace ids440;
  static constexpr WordCheck kChecks[] = {
      InRange(0, 0, 3, kIds440BadForeground, kSetForeground),
      InRange(1, 0, 3, kIds440BadBackground),
      NotWord0(1, kIds440SameColours, kSetBackground),
      InRange(2, 0, 15, kIds440BadBorder),
      InRange(3, 0, 1, kIds440BadPalette),
  };
  SetVideoSegment(kSegment);
  if (mode != 0) {
    g_drv.LastStatus = kIds440BadMode;
    return;
  }
  g_drv.ops = kIds440Ops;
  g_drv.ops.Locate();
  if (!StartWordsPass(params, kChecks)) return;
  const uint8_t colour_select = static_cast<uint8_t>(Word(params, 2) + 32 * Word(params, 3));
  g_drv.ops.VideoEnable(0);
  cga::LoadCrtc(cga::kCrtcIndex, cga::kCrtcData, kCrtcSet, kCrtcRegs);
  pc::Out(cga::kColourSelect, colour_select);
  g_drv.ops.ClearScreen();
  pc::Out(kModeSwitch, k400LinesOn);
  g_drv.ops.VideoEnable(1);
}

// The adapter's text display at B800; the 400-line mode goes off only when
// that close succeeded.
DrvStatus Ids440Close(const CloseParams* params) {
  SetVideoSegment(cga::kSegment);
  const DrvStatus result = CgaClose(params);
  if (result == kDone) pc::Out(ids440::kModeSwitch, ids440::k400LinesOff);
  return result;
}
