// Z100: the Zenith Z110/Z120 colour video, three bit planes (colour bit 0 at
// C000, bit 1 at E000, bit 2 at D000), 128 bytes a screen line in each,
// 1 bit per dot with the leftmost dot in bit 7. Mode 0 shows 640 x 240,
// mode 1 640 x 480 interlaced. The console hides the cursor at start and is
// reset at close.
#include <cstring>

#include "driver/cga.h"
#include "driver/devices.h"
#include "driver/writers.h"
#include "pc/pc.h"

namespace z100 {
namespace {

// Ports.
constexpr uint16_t kCrtcIndex = 0xDC;
constexpr uint16_t kCrtcData = 0xDD;
constexpr uint16_t kVideoControl = 0xD8;
constexpr uint8_t kShow = 0x78, kBlank = 0x77;

constexpr uint16_t kLineBytes = 128;

// CRT controller register sets, R0..R9.
constexpr int kCrtcRegs = 10;
constexpr int kInterlaceReg = 8;
constexpr uint8_t k240LineSet[kCrtcRegs] = {0x71, 0x50, 0x59, 0x39, 0x0F,
                                            0x02, 0x0F, 0x0F, 0x00, 0x0F};
constexpr uint8_t k480LineSet[kCrtcRegs] = {0x6F, 0x50, 0x58, 0x39, 0x1F,
                                            0x06, 0x1E, 0x1E, 0x03, 0x0E};

// Console text, each ended by the "$" of function 09h.
constexpr char kHideCursor[] = "\x1bx5$";
// Colour digits for ESC m, by colour number.
constexpr char kColourDigit[8] = {'0', '1', '4', '5', '2', '3', '6', '7'};

void Locate() {
  const uint16_t line = static_cast<uint16_t>(g_drv.ops.Height - 1 - g_drv.CurY);
  g_drv.DotSegment = g_drv.PlaneSegment[0];
  g_drv.DotAddress = static_cast<uint16_t>(line * kLineBytes + (g_drv.CurX >> 3));
  g_drv.DotMask = static_cast<uint8_t>(0x80u >> (g_drv.CurX & 7u));
}
void StepUp() {
  g_drv.DotAddress = static_cast<uint16_t>(g_drv.DotAddress - kLineBytes);
  ++g_drv.CurY;
}
void StepDown() {
  g_drv.DotAddress = static_cast<uint16_t>(g_drv.DotAddress + kLineBytes);
  --g_drv.CurY;
}

// The dot's bit in each plane set to the matching bit of the colour
// number (its low three bits), without branches.
inline void WriteColour(uint16_t colour) {
  // Everything read before the first store, which may alias the state.
  const uint16_t a = g_drv.DotAddress;
  const uint8_t m = g_drv.DotMask;
  uint8_t* const planes[3] = {g_drv.Plane[0] + a, g_drv.Plane[1] + a, g_drv.Plane[2] + a};
  for (int i = 0; i < 3; ++i) {
    const auto on = static_cast<uint8_t>(0u - ((colour >> i) & 1u));
    *planes[i] = static_cast<uint8_t>((*planes[i] & ~m) | (on & m));
  }
}

void ForeWrite() { WriteColour(g_drv.ForeValue); }
void BackWrite() { WriteColour(g_drv.BackValue); }
void Invert() {
  for (uint8_t* plane : g_drv.Plane) plane[g_drv.DotAddress] ^= g_drv.DotMask;
}

void SetForeground(int16_t colour) {
  uint16_t c = static_cast<uint16_t>(colour);
  if (c >= 8) {
    g_drv.LastStatus = kZ100ForegroundReduced;
    c &= 7;
  }
  g_drv.ForeValue = c;
}
void SetBackground(int16_t colour) {
  uint16_t c = static_cast<uint16_t>(colour);
  if (c >= 8) {
    g_drv.LastStatus = kZ100BackgroundReduced;
    c &= 7;
  }
  g_drv.BackValue = c;
}

// Each plane, C000 then E000 then D000: 32768 words of FFFFh or 0000h.
void ClearScreen() {
  for (int i = 0; i < 3; ++i) {
    std::memset(g_drv.Plane[i], (g_drv.BackValue >> i) & 1u ? 0xFF : 0x00, 0x10000);
  }
}

void VideoEnable(int16_t on) { pc::Out(kVideoControl, on ? kShow : kBlank); }

uint16_t ReadDot() {
  uint16_t colour = 0;
  for (int i = 0; i < 3; ++i) {
    if (g_drv.Plane[i][g_drv.DotAddress] & g_drv.DotMask) colour = static_cast<uint16_t>(colour | (1u << i));
  }
  return colour;
}

}  // namespace
}  // namespace z100

constinit const DeviceOps kZ100Ops = {
    .Locate = z100::Locate,
    .StepUp = z100::StepUp,
    .StepDown = z100::StepDown,
    .StepLeft = cga::StepLeft1,
    .StepRight = cga::StepRight1,
    .Writers = MakeDotWriters<z100::ForeWrite, z100::BackWrite, z100::Invert>(),
    .Width = 640,
    .Height = 480,  // DrvStart puts 240 here for mode 0
#if TERRALOG_BOXMAP_DRIVER
    .AspectX = 1,
    .AspectY = 1,  // 2 for mode 0
#endif
    .CurrentDotWriter = z100::ForeWrite,
    .SetForeground = z100::SetForeground,
    .SetBackground = z100::SetBackground,
    .ClearScreen = z100::ClearScreen,
    .VideoEnable = z100::VideoEnable,
    .ReadDot = z100::ReadDot,
#if !TERRALOG_BOXMAP_DRIVER
    .SetPage = NoOp,
#endif
    .LocatedRuns = MakeDotRuns<z100::Locate, z100::ForeWrite, z100::BackWrite, z100::Invert>(),
};

// Words: foreground, background; mode 0 only: interlace (R8 of the
// 240-line set). The background is stored before it is compared with the
// foreground.
void Z100Start(int16_t mode, const StartParams* params) {
  using namespace z100;
  static constexpr WordCheck kColourChecks[] = {
      InRange(0, 0, 7, kZ100BadForeground, kSetForeground),
      InRange(1, 0, 7, kZ100BadBackground, kSetBackground),
      NotWord0(1, kZ100SameColours),
  };
  static constexpr WordCheck kInterlaceCheck[] = {InRange(2, 0, 1, kZ100BadInterlace)};
  const uint16_t m = static_cast<uint16_t>(mode);
  if (m >= 2) {
    g_drv.LastStatus = kZ100BadMode;
    return;
  }
  g_drv.ops = kZ100Ops;
  if (!StartWordsPass(params, kColourChecks)) return;
  uint8_t regs[kCrtcRegs];
  if (m == 0) {
    g_drv.ops.Height = 240;
#if TERRALOG_BOXMAP_DRIVER
    g_drv.ops.AspectY = 2;
#endif
    if (!StartWordsPass(params, kInterlaceCheck)) return;
    std::memcpy(regs, k240LineSet, sizeof regs);
    regs[kInterlaceReg] = static_cast<uint8_t>(Word(params, 2));
  } else {
    std::memcpy(regs, k480LineSet, sizeof regs);
  }
  pc::DosWriteString(kHideCursor);
  g_drv.ops.VideoEnable(0);
  cga::LoadCrtc(kCrtcIndex, kCrtcData, regs, kCrtcRegs);
  g_drv.ops.ClearScreen();
  g_drv.ops.VideoEnable(1);
  // The current dot is (0, 0); keep its address in step with it so that a
  // line drawn before any move starts there.
  g_drv.ops.Locate();
}

// Words: text foreground, background, interlace. Bad colours fall back to
// white on black and the close goes on; a bad interlace word ends it.
DrvStatus Z100Close(const CloseParams* params) {
  using namespace z100;
  static constexpr WordCheck kColourChecks[] = {
      InRange(0, 0, 7, kZ100CloseBadForeground),
      InRange(1, 0, 7, kZ100CloseBadBackground),
      NotWord0(1, kZ100CloseSameColours),
  };
  static constexpr WordCheck kInterlaceCheck[] = {InRange(2, 0, 1, kZ100CloseBadInterlace)};
  const DrvStatus result = CheckWords(params, kColourChecks);
  const char fore = result != kDone ? '7' : kColourDigit[Word(params, 0)];
  const char back = result != kDone ? '0' : kColourDigit[Word(params, 1)];
  // ESC z (reset), ESC m f b (colours), ESC E (clear screen).
  const char text[] = {'\x1b', 'z', '\x1b', 'm', fore, back, '\x1b', 'E', '$'};
  pc::DosWriteString(text);
  if (const DrvStatus bad = CheckWords(params, kInterlaceCheck); bad != kDone) return bad;
  if (Word(params, 2) == 1) {
    pc::Out(kCrtcIndex, kInterlaceReg);
    pc::Out(kCrtcData, 0x01);
  }
  return result;
}
