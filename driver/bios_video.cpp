// BiosVideo: any adapter through the BIOS video services (interrupt 10h).
// No video address is kept; every dot is named by column CurX and BIOS row
// Height - 1 - CurY on display page 0.
#include "driver/devices.h"
#include "driver/writers.h"
#include "pc/pc.h"

namespace {

constexpr uint8_t kPage = 0;
constexpr uint8_t kInvertColour = 0xFF;  // bit 7 set: the BIOS combines by exclusive or

uint16_t Row() { return static_cast<uint16_t>(g_drv.ops.Height - 1 - g_drv.CurY); }
// A band thread's dots leave the PC's clock hook to the drawing thread.
void WriteDot(uint16_t colour) {
  if (g_drv.InBand) {
    pc::BiosPutDot(static_cast<uint8_t>(colour), kPage, g_drv.CurX, Row());
  } else {
    pc::BiosWriteDot(static_cast<uint8_t>(colour), kPage, g_drv.CurX, Row());
  }
}

void Locate() {}
void StepUp() { ++g_drv.CurY; }
void StepDown() { --g_drv.CurY; }
void StepLeft() { --g_drv.CurX; }
void StepRight() { ++g_drv.CurX; }

void ForeWrite() { WriteDot(g_drv.ForeValue); }
void BackWrite() { WriteDot(g_drv.BackValue); }
void Invert() { WriteDot(kInvertColour); }

void SetForeground(int16_t colour) { g_drv.ForeValue = static_cast<uint16_t>(colour); }
void SetBackground(int16_t colour) { g_drv.BackValue = static_cast<uint16_t>(colour); }

// Every dot, top row first and right to left, with BackValue.
void ClearScreen() {
  const uint16_t x = g_drv.CurX, y = g_drv.CurY;
  for (uint16_t yy = g_drv.ops.Height; yy-- > 0;) {
    for (uint16_t xx = g_drv.ops.Width; xx-- > 0;) {
      g_drv.CurX = xx;
      g_drv.CurY = yy;
      BackWrite();
    }
  }
  g_drv.CurX = x;
  g_drv.CurY = y;
}

void VideoEnable(int16_t) {}
uint16_t ReadDot() { return pc::BiosReadDot(kPage, g_drv.CurX, Row()); }
[[maybe_unused]] void SetPage() { pc::BiosSetPage(kPage); }

}  // namespace

constinit const DeviceOps kBiosVideoOps = {
    .Locate = Locate,
    .StepUp = StepUp,
    .StepDown = StepDown,
    .StepLeft = StepLeft,
    .StepRight = StepRight,
    .Writers = MakeDotWriters<ForeWrite, BackWrite, Invert>(),
    .Width = 0,   // from StartParams
    .Height = 0,  // from StartParams
#if TERRALOG_BOXMAP_DRIVER
    .AspectX = 0,  // from StartParams
    .AspectY = 0,
#endif
    .CurrentDotWriter = ForeWrite,
    .SetForeground = SetForeground,
    .SetBackground = SetBackground,
    .ClearScreen = ClearScreen,
    .VideoEnable = VideoEnable,
    .ReadDot = ReadDot,
#if !TERRALOG_BOXMAP_DRIVER
    .SetPage = SetPage,
#endif
};

// Words: foreground, background (any two that differ), width, height, and
// in the BOXMAP edition the aspect words. The BIOS mode change clears.
void BiosVideoStart(int16_t mode, const StartParams* params) {
  static constexpr WordCheck kChecks[] = {
      AnyValue(0, kSetForeground),
      NotWord0(1, kBiosSameColours, kSetBackground),
  };
  g_drv.ops = kBiosVideoOps;
  if (!StartWordsPass(params, kChecks)) return;
  g_drv.ops.Width = Word(params, 2);
  g_drv.ops.Height = Word(params, 3);
#if TERRALOG_BOXMAP_DRIVER
  g_drv.ops.AspectX = Word(params, 4);
  g_drv.ops.AspectY = Word(params, 5);
#endif
  pc::BiosSetMode(static_cast<uint8_t>(mode));
#if !TERRALOG_BOXMAP_DRIVER
  g_drv.ops.SetPage();
#endif
}

// Word 0: the BIOS video mode to return to (its low byte).
DrvStatus BiosVideoClose(const CloseParams* params) {
  pc::BiosSetMode(static_cast<uint8_t>(params[0]));
  return kDone;
}
