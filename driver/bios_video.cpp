// BiosVideo: any adapter through the BIOS video services (interrupt 10h).
// Every dot is named by column CurX and BIOS row Height - 1 - CurY on
// display page 0. In the 16-colour modes, when every dot the driver can
// name lies on the mode's screen, the dot writers store into the BIOS's
// own dot store (pc::BiosEgaDots) as the dot service would, and Locate and
// the steps keep DotPtr on the current dot's byte there; otherwise every
// dot goes through the dot service.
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

// Every dot, top row first and right to left, with BackValue, through the
// dot service.
void ClearScreen() {
  const uint16_t x = g_drv.CurX, y = g_drv.CurY;
  for (uint16_t yy = g_drv.ops.Height; yy-- > 0;) {
    for (uint16_t xx = g_drv.ops.Width; xx-- > 0;) {
      g_drv.CurX = xx;
      g_drv.CurY = yy;
      WriteDot(g_drv.BackValue);
    }
  }
  g_drv.CurX = x;
  g_drv.CurY = y;
}

// ---- the 16-colour store, directly -----------------------------------------

uint8_t* g_store = nullptr;  // page 0's dots, row 0 at the top
uint16_t g_stride = 0;       // bytes a row

void LocateInStore() { g_drv.DotPtr = g_store + static_cast<uint32_t>(Row()) * g_stride + g_drv.CurX; }
void StepUpInStore() {
  ++g_drv.CurY;
  g_drv.DotPtr -= g_stride;
}
void StepDownInStore() {
  --g_drv.CurY;
  g_drv.DotPtr += g_stride;
}
void StepLeftInStore() {
  --g_drv.CurX;
  --g_drv.DotPtr;
}
void StepRightInStore() {
  ++g_drv.CurX;
  ++g_drv.DotPtr;
}

// What the dot service does with a colour byte: bit 7 combines by
// exclusive or; the store keeps four bits.
inline void StoreDot(uint16_t colour) {
  const auto c = static_cast<uint8_t>(colour);
  uint8_t& d = *g_drv.DotPtr;
  d = (c & 0x80) != 0 ? static_cast<uint8_t>((d ^ c) & 0x0F) : static_cast<uint8_t>(c & 0x0F);
}
void ForeStore() { StoreDot(g_drv.ForeValue); }
void BackStore() { StoreDot(g_drv.BackValue); }
void InvertStore() { StoreDot(kInvertColour); }

constexpr DotWriters kStoreWriters = MakeDotWriters<ForeStore, BackStore, InvertStore>();
constexpr DotRuns kStoreLocatedRuns =
    MakeDotRuns<LocateInStore, ForeStore, BackStore, InvertStore>();

// Points the table at the store when the mode in force has one that holds
// every dot of the driver's Width x Height.
void UseStoreIfItFits() {
  const pc::BiosDotStore store = pc::BiosEgaDots(kPage);
  if (store.dots == nullptr || g_drv.ops.Width == 0 || g_drv.ops.Height == 0 ||
      g_drv.ops.Width > store.width || g_drv.ops.Height > store.height)
    return;
  g_store = store.dots;
  g_stride = store.width;
  g_drv.ops.Locate = LocateInStore;
  g_drv.ops.StepUp = StepUpInStore;
  g_drv.ops.StepDown = StepDownInStore;
  g_drv.ops.StepLeft = StepLeftInStore;
  g_drv.ops.StepRight = StepRightInStore;
  g_drv.ops.Writers = kStoreWriters;
  g_drv.ops.LocatedRuns = kStoreLocatedRuns;
  g_drv.ops.CurrentDotWriter = ForeStore;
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
    .LocatedRuns = MakeDotRuns<Locate, ForeWrite, BackWrite, Invert>(),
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
  UseStoreIfItFits();
  g_drv.ops.Locate();
}

// Word 0: the BIOS video mode to return to (its low byte).
DrvStatus BiosVideoClose(const CloseParams* params) {
  pc::BiosSetMode(static_cast<uint8_t>(params[0]));
  return kDone;
}
