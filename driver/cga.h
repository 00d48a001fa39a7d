#pragma once
// Colour graphics adapter routines that depend only on the byte and mask of
// a dot; the IDS 440 and the Z-100 reuse them.
#include "driver/state.h"

namespace cga {

// Ports of the adapter.
inline constexpr uint16_t kCrtcIndex = 0x3D0;
inline constexpr uint16_t kCrtcData = 0x3D1;
inline constexpr uint16_t kModeControl = 0x3D8;
inline constexpr uint16_t kColourSelect = 0x3D9;
inline constexpr uint16_t kSegment = 0xB800;

// 2-bit dots (320-dot mode, IDS 440): the mask runs C0h, 30h, 0Ch, 03h.
inline void StepRight2() {
  const uint8_t m = g_drv.DotMask;
  g_drv.DotMask = static_cast<uint8_t>((m >> 2) | (m << 6));
  g_drv.DotAddress = static_cast<uint16_t>(g_drv.DotAddress + (g_drv.DotMask == 0xC0));
  ++g_drv.CurX;
}
inline void StepLeft2() {
  const uint8_t m = g_drv.DotMask;
  g_drv.DotMask = static_cast<uint8_t>((m << 2) | (m >> 6));
  g_drv.DotAddress = static_cast<uint16_t>(g_drv.DotAddress - (g_drv.DotMask == 0x03));
  --g_drv.CurX;
}

// 1-bit dots (640-dot mode, Z-100): the mask runs 80h down to 01h.
inline void StepRight1() {
  const uint8_t m = g_drv.DotMask;
  g_drv.DotMask = static_cast<uint8_t>((m >> 1) | (m << 7));
  g_drv.DotAddress = static_cast<uint16_t>(g_drv.DotAddress + (g_drv.DotMask == 0x80));
  ++g_drv.CurX;
}
inline void StepLeft1() {
  const uint8_t m = g_drv.DotMask;
  g_drv.DotMask = static_cast<uint8_t>((m << 1) | (m >> 7));
  g_drv.DotAddress = static_cast<uint16_t>(g_drv.DotAddress - (g_drv.DotMask == 0x01));
  --g_drv.CurX;
}

// The three primitives: merge a stored value under the mask, or invert.
inline void Merge(uint16_t value) {
  uint8_t& b = g_drv.Video[g_drv.DotAddress];
  b = static_cast<uint8_t>((b & ~g_drv.DotMask) | (value & g_drv.DotMask));
}
inline void ForeWrite() { Merge(g_drv.ForeValue); }
inline void BackWrite() { Merge(g_drv.BackValue); }
inline void Invert() { g_drv.Video[g_drv.DotAddress] ^= g_drv.DotMask; }

// The dot's field as a number: 0-3 for 2-bit dots, 0-1 for 1-bit dots.
inline uint16_t ReadDot() {
  const uint8_t m = g_drv.DotMask;
  const uint8_t low = static_cast<uint8_t>(m & (~m + 1));  // lowest bit of the mask
  if (low == 0) return 0;  // no dot located yet
  return static_cast<uint16_t>((g_drv.Video[g_drv.DotAddress] & m) / low);
}

// SetForeground/SetBackground of the 4-colour modes: colour mod 4
// (kFourColourReduced above 3) as the replicated byte 00h, 55h, AAh, FFh.
inline uint16_t FourColourValue(int16_t colour) {
  uint16_t c = static_cast<uint16_t>(colour);
  if (c >= 4) {
    g_drv.LastStatus = kFourColourReduced;
    c &= 3;
  }
  return static_cast<uint16_t>(c * 0x55);
}
void SetForeground4(int16_t colour);
void SetBackground4(int16_t colour);

// Writes a CRT controller register set, last register first, each as index
// then value.
void LoadCrtc(uint16_t index_port, uint16_t data_port, const uint8_t* regs, int count);

}  // namespace cga
