// CgaDirect: the colour graphics adapter programmed directly, 320 x 200 in
// four colours (mode 0) and 640 x 200 in two (mode 1). Video memory is 16 KB
// at B800: even screen lines in the first bank, odd lines 2000h further,
// 80 bytes a line; leftmost dot in the top bits of its byte.
#include "driver/cga.h"

#include <cstring>

#include "driver/devices.h"
#include "driver/writers.h"
#include "pc/pc.h"

namespace cga {

namespace {

constexpr uint16_t kBankBit = 0x2000;
constexpr uint16_t kLineBytes = 80;

// Mode control values.
constexpr uint8_t kMode0Show = 0x0A, kMode0Blank = 0x02;  // graphics, colour, 320 dots
constexpr uint8_t kMode1Show = 0x1E, kMode1Blank = 0x16;  // graphics, no burst, 640 dots

// CRT controller register sets, R0..R11; R8 (interlace) filled in per use.
constexpr int kCrtcRegs = 12;
constexpr int kInterlaceReg = 8;
constexpr uint8_t kGraphicsSet[kCrtcRegs] = {0x38, 0x28, 0x2D, 0x0A, 0x7F, 0x06,
                                             0x64, 0x70, 0x02, 0x01, 0x06, 0x07};
constexpr uint8_t kText80Set[kCrtcRegs] = {0x71, 0x50, 0x5A, 0x0A, 0x1F, 0x06,
                                           0x19, 0x1C, 0x02, 0x07, 0x06, 0x07};
constexpr uint8_t kText40Set[kCrtcRegs] = {0x38, 0x28, 0x2D, 0x0A, 0x1F, 0x06,
                                           0x19, 0x1C, 0x02, 0x07, 0x06, 0x07};
uint8_t InterlaceValue(uint16_t interlace) { return interlace == 1 ? 0x01 : 0x02; }

// Byte offset of screen line L = Height - 1 - CurY.
uint16_t LineOffset() {
  const uint16_t line = static_cast<uint16_t>(g_drv.ops.Height - 1 - g_drv.CurY);
  return static_cast<uint16_t>((line & 1u) * kBankBit + (line >> 1) * kLineBytes);
}

// DotPtr follows DotAddress in every routine that moves the dot.
inline void TrackDotPtr() { g_drv.DotPtr = g_drv.Video + g_drv.DotAddress; }

void Locate0() {
  g_drv.DotSegment = g_drv.VideoSegment;
  g_drv.DotAddress = static_cast<uint16_t>(LineOffset() + (g_drv.CurX >> 2));
  g_drv.DotMask = static_cast<uint8_t>(0xC0u >> (2 * (g_drv.CurX & 3u)));
  TrackDotPtr();
}
void Locate1() {
  g_drv.DotSegment = g_drv.VideoSegment;
  g_drv.DotAddress = static_cast<uint16_t>(LineOffset() + (g_drv.CurX >> 3));
  g_drv.DotMask = static_cast<uint8_t>(0x80u >> (g_drv.CurX & 7u));
  TrackDotPtr();
}

// The shared horizontal steps, with DotPtr kept.
void StepRightMode0() { StepRight2(); TrackDotPtr(); }
void StepLeftMode0() { StepLeft2(); TrackDotPtr(); }
void StepRightMode1() { StepRight1(); TrackDotPtr(); }
void StepLeftMode1() { StepLeft1(); TrackDotPtr(); }

// The three primitives through DotPtr.
inline void MergeAtPtr(uint16_t value) {
  uint8_t* const p = g_drv.DotPtr;
  const uint8_t m = g_drv.DotMask;
  *p = static_cast<uint8_t>((*p & ~m) | (value & m));
}
void ForeWriteAtPtr() { MergeAtPtr(g_drv.ForeValue); }
void BackWriteAtPtr() { MergeAtPtr(g_drv.BackValue); }
void InvertAtPtr() { *g_drv.DotPtr ^= g_drv.DotMask; }

// Line L to L - 1: odd bank back to the even one, or the previous pair.
// Written without branches: the bank bit alternates and the steps run once
// per dot of a line.
void StepUp() {
  const uint16_t a = g_drv.DotAddress;
  const uint16_t bank = a & kBankBit;
  const uint16_t back = static_cast<uint16_t>((bank == 0) * kLineBytes);
  g_drv.DotAddress = static_cast<uint16_t>(((a - back) | kBankBit) ^ bank);
  TrackDotPtr();
  ++g_drv.CurY;
}
// Line L to L + 1: from the odd bank on to the next pair.
void StepDown() {
  const uint16_t a = g_drv.DotAddress;
  const uint16_t on = static_cast<uint16_t>(((a & kBankBit) != 0) * kLineBytes);
  g_drv.DotAddress = static_cast<uint16_t>((a + on) ^ kBankBit);
  TrackDotPtr();
  --g_drv.CurY;
}

void SetForeground1(int16_t colour) {
  uint16_t c = static_cast<uint16_t>(colour);
  if (c >= 2) {
    g_drv.LastStatus = kTwoColourForeground;
    c &= 1;
  }
  g_drv.ForeValue = c ? 0xFFFF : 0x0000;
}
void SetBackground1(int16_t colour) {
  uint16_t c = static_cast<uint16_t>(colour);
  if (c >= 2) {
    g_drv.LastStatus = kTwoColourBackground;
    c &= 1;
  }
  g_drv.BackValue = c ? 0xFFFF : 0x0000;
}

// 2000h words from offset 0 := the BackValue byte twice.
void ClearScreen() { std::memset(g_drv.Video, static_cast<uint8_t>(g_drv.BackValue), 0x4000); }

void VideoEnable0(int16_t on) { pc::Out(kModeControl, on ? kMode0Show : kMode0Blank); }
void VideoEnable1(int16_t on) { pc::Out(kModeControl, on ? kMode1Show : kMode1Blank); }

void LoadGraphicsSet(uint16_t interlace) {
  uint8_t regs[kCrtcRegs];
  std::memcpy(regs, kGraphicsSet, sizeof regs);
  regs[kInterlaceReg] = InterlaceValue(interlace);
  LoadCrtc(kCrtcIndex, kCrtcData, regs, kCrtcRegs);
}

// Program the adapter once the checks have passed.
void Program(uint16_t interlace, uint8_t colour_select) {
  g_drv.ops.VideoEnable(0);
  LoadGraphicsSet(interlace);
  pc::Out(kColourSelect, colour_select);
  g_drv.ops.ClearScreen();
  g_drv.ops.VideoEnable(1);
}

}  // namespace

void SetForeground4(int16_t colour) { g_drv.ForeValue = FourColourValue(colour); }
void SetBackground4(int16_t colour) { g_drv.BackValue = FourColourValue(colour); }

void LoadCrtc(uint16_t index_port, uint16_t data_port, const uint8_t* regs, int count) {
  for (int r = count - 1; r >= 0; --r) {
    pc::Out(index_port, static_cast<uint8_t>(r));
    pc::Out(data_port, regs[r]);
  }
}

}  // namespace cga

constinit const DeviceOps kCgaMode0Ops = {
    .Locate = cga::Locate0,
    .StepUp = cga::StepUp,
    .StepDown = cga::StepDown,
    .StepLeft = cga::StepLeftMode0,
    .StepRight = cga::StepRightMode0,
    .Writers = MakeDotWriters<cga::ForeWriteAtPtr, cga::BackWriteAtPtr, cga::InvertAtPtr>(),
    .Width = 320,
    .Height = 200,
#if TERRALOG_BOXMAP_DRIVER
    .AspectX = 1,
    .AspectY = 1,
#endif
    .CurrentDotWriter = cga::ForeWriteAtPtr,
    .SetForeground = cga::SetForeground4,
    .SetBackground = cga::SetBackground4,
    .ClearScreen = cga::ClearScreen,
    .VideoEnable = cga::VideoEnable0,
    .ReadDot = cga::ReadDot,
#if !TERRALOG_BOXMAP_DRIVER
    .SetPage = NoOp,
#endif
    .LocatedRuns = MakeDotRuns<cga::Locate0, cga::ForeWriteAtPtr, cga::BackWriteAtPtr, cga::InvertAtPtr>(),
};

constinit const DeviceOps kCgaMode1Ops = {
    .Locate = cga::Locate1,
    .StepUp = cga::StepUp,
    .StepDown = cga::StepDown,
    .StepLeft = cga::StepLeftMode1,
    .StepRight = cga::StepRightMode1,
    .Writers = MakeDotWriters<cga::ForeWriteAtPtr, cga::BackWriteAtPtr, cga::InvertAtPtr>(),
    .Width = 640,
    .Height = 200,
#if TERRALOG_BOXMAP_DRIVER
    .AspectX = 1,
    .AspectY = 2,
#endif
    .CurrentDotWriter = cga::ForeWriteAtPtr,
    .SetForeground = cga::SetForeground1,
    .SetBackground = cga::SetBackground1,
    .ClearScreen = cga::ClearScreen,
    .VideoEnable = cga::VideoEnable1,
    .ReadDot = cga::ReadDot,
#if !TERRALOG_BOXMAP_DRIVER
    .SetPage = NoOp,
#endif
    .LocatedRuns = MakeDotRuns<cga::Locate1, cga::ForeWriteAtPtr, cga::BackWriteAtPtr, cga::InvertAtPtr>(),
};

// Mode 0 words: foreground, background, adapter background and border
// colour, palette, interlace. Mode 1 words: the adapter's foreground colour,
// interlace.
void CgaStart(int16_t mode, const StartParams* params) {
  SetVideoSegment(cga::kSegment);
  const uint16_t m = static_cast<uint16_t>(mode);
  if (m >= 2) {
    g_drv.LastStatus = kCgaBadMode;
    return;
  }
  if (m == 0) {
    static constexpr WordCheck kChecks[] = {
        InRange(0, 0, 3, kCgaBadForeground, kSetForeground),
        InRange(1, 0, 3, kCgaBadBackground),
        NotWord0(1, kCgaSameColours, kSetBackground),
        InRange(2, 0, 15, kCgaBadBorder),
        InRange(3, 0, 1, kCgaBadPalette),
        InRange(4, 0, 1, kCgaBadInterlace),
    };
    g_drv.ops = kCgaMode0Ops;
    g_drv.ops.Locate();
    if (!StartWordsPass(params, kChecks)) return;
    const uint8_t colour_select = static_cast<uint8_t>(Word(params, 2) + 32 * Word(params, 3));
    cga::Program(Word(params, 4), colour_select);
  } else {
    // Mode 1 keeps ForeValue and BackValue: word 0 is the adapter's colour.
    static constexpr WordCheck kChecks[] = {
        InRange(0, 1, 15, kCga1BadForeground),
        InRange(1, 0, 1, kCga1BadInterlace),
    };
    g_drv.ops = kCgaMode1Ops;
    g_drv.ops.Locate();
    if (!StartWordsPass(params, kChecks)) return;
    cga::Program(Word(params, 1), static_cast<uint8_t>(Word(params, 0)));
  }
}

// Back to the text display described by words 0-6. The text screen is
// always the adapter's memory at B800, whichever device was started last.
DrvStatus CgaClose(const CloseParams* params) {
  using namespace cga;
  // Checked before the hardware is touched, in this order; the interlace
  // word only once the text screen is laid.
  static constexpr WordCheck kChecks[] = {
      InRange(0, 0, 15, kCloseBadForeground), InRange(1, 0, 15, kCloseBadBackground),
      NotWord0(1, kCloseSameColours),         InRange(2, 0, 15, kCloseBadBorder),
      InRange(3, 0, 1, kCloseBadIntensity),   InRange(4, 0, 1, kCloseBadColumns),
      InRange(5, 0, 1, kCloseBadBurst),
  };
  static constexpr WordCheck kInterlaceCheck[] = {InRange(6, 0, 1, kCloseBadInterlace)};
  if (const DrvStatus bad = CheckWords(params, kChecks); bad != kDone) return bad;
  const uint8_t attribute = static_cast<uint8_t>(Word(params, 0) + 16 * Word(params, 1));
  const uint8_t colour_select =
      static_cast<uint8_t>(Word(params, 2) + (Word(params, 3) == 1 ? 0x10 : 0));
  const uint8_t mode_control = static_cast<uint8_t>((Word(params, 4) == 1 ? 0x01 : 0) +
                                                    (Word(params, 5) == 1 ? 0x04 : 0) + 0x20);
  SetVideoSegment(kSegment);
  pc::Out(kModeControl, mode_control);  // video still off
  pc::Out(kColourSelect, colour_select);
  for (uint16_t cell = 0; cell < 2000; ++cell) {  // 80 x 25 cells: space, attribute
    g_drv.Video[2 * cell] = 0x20;
    g_drv.Video[2 * cell + 1] = attribute;
  }
  uint8_t regs[kCrtcRegs];
  std::memcpy(regs, Word(params, 4) == 1 ? kText80Set : kText40Set, sizeof regs);
  // A bad interlace word leaves the display blanked.
  if (const DrvStatus bad = CheckWords(params, kInterlaceCheck); bad != kDone) return bad;
  regs[kInterlaceReg] = InterlaceValue(Word(params, 6));
  LoadCrtc(kCrtcIndex, kCrtcData, regs, kCrtcRegs);
  pc::Out(kModeControl, static_cast<uint8_t>(mode_control + 0x08));
  return kDone;
}
