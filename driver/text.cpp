// Text on the graphics screen, dot by dot from the current font. The writer
// moves and writes only through the live table of device operations, so it
// works on every device and in every write mode.
#include <bit>
#include <cstdint>

#include "driver/bands.h"
#include "driver/builtin_font.h"
#include "driver/driver.h"
#include "driver/state.h"

namespace {

#if TERRALOG_BOXMAP_DRIVER
constexpr uint16_t kMaxTextSize = 7;
#else
constexpr uint16_t kMaxTextSize = 8;
#endif

constexpr int kCellWidth = 8;  // column 0 blank, columns 1..7 = bits 6..0
constexpr int kDescent = 3;    // rows a flagged glyph is lowered by

enum Direction { kRight, kUp, kLeft, kDown };

// Dots the current dot can move in `D` before it reaches the screen's edge.
template <Direction D>
inline unsigned Room() {
  const DriverState& d = g_drv;
  int room = 0;
  switch (D) {
    case kRight: room = d.ops.Width - 1 - d.CurX; break;
    case kUp: room = d.ops.Height - 1 - d.CurY; break;
    case kLeft: room = d.CurX; break;
    case kDown: room = d.CurY; break;
  }
  return room > 0 ? static_cast<unsigned>(room) : 0u;
}

// The device's step routine for `D`.
template <Direction D>
inline DotFn StepFn() {
  switch (D) {
    case kRight: return g_drv.ops.StepRight;
    case kUp: return g_drv.ops.StepUp;
    case kLeft: return g_drv.ops.StepLeft;
    case kDown: return g_drv.ops.StepDown;
  }
  return nullptr;
}

// One step in `D` if the screen has room for it; false (nothing moved) if
// the step would leave the screen.
template <Direction D>
inline bool Step() {
  if (Room<D>() == 0) return false;
  StepFn<D>()();
  return true;
}

// Makes (x, y) the current dot.
inline void MoveTo(uint16_t x, uint16_t y) {
  g_drv.CurX = x;
  g_drv.CurY = y;
  g_drv.ops.Locate();
}

// Makes (x, y) the current dot and takes one step in `D` if the screen has
// room for it, with a single Locate; false (left on (x, y)) if not.
template <Direction D>
inline bool MoveToAndStep(uint16_t x, uint16_t y) {
  g_drv.CurX = x;
  g_drv.CurY = y;
  const bool room = Room<D>() != 0;
  if (room) {
    switch (D) {
      case kRight: ++g_drv.CurX; break;
      case kUp: ++g_drv.CurY; break;
      case kLeft: --g_drv.CurX; break;
      case kDown: --g_drv.CurY; break;
    }
  }
  g_drv.ops.Locate();
  return room;
}

// Draws one glyph with its cell's base corner at the current dot and moves
// to the next character's start. False (kTextOffScreen) when a step or the
// next start would leave the screen; the dots written so far stay.
template <Direction Along, Direction Up, Direction Down>
bool DrawGlyph(const uint8_t* glyph, int size) {
  const uint16_t px = g_drv.CurX;
  const uint16_t py = g_drv.CurY;
  const DotFn write = g_drv.ops.CurrentDotWriter;

  if (glyph[8] & kDescenderFlag) {
    for (int i = 0; i < kDescent * size; ++i) {
      if (!Step<Down>()) return false;
    }
  }
  // Rows start one above another, across the direction of writing, so the
  // room along is the same for every row.
  const bool rows_fit = Room<Along>() >= static_cast<unsigned>(kCellWidth * size);
  for (int row = kGlyphBytes - 1; row >= 0; --row) {
    const unsigned bits = glyph[row] & 0x7Fu;
    for (int r = 0; r < size; ++r) {
      const uint16_t rx = g_drv.CurX;
      const uint16_t ry = g_drv.CurY;
      if (!rows_fit) {
        // Step by step, each step tested, up to the one that fails.
        for (int col = 0; col < kCellWidth; ++col) {
          const bool dot = (bits >> (kCellWidth - 1 - col)) & 1u;
          for (int c = 0; c < size; ++c) {
            if (dot) write();
            if (!Step<Along>()) return false;
          }
        }
        MoveTo(rx, ry);
        if (!Step<Up>()) return false;
        continue;
      }
      // The row fits, so no step along can fail, and returning to the
      // row's start undoes them all: step only as far as the row's last
      // dot. A blank row takes no step along and needs no Locate.
      if (bits == 0) {
        if (!Step<Up>()) return false;
        continue;
      }
      const DotFn along = StepFn<Along>();
      const int end = kCellWidth - std::countr_zero(bits);  // columns 0..end-1 hold the dots
      // The row starts on the first dot of column 0, which is always blank:
      // step over the rest of it, then step and write.
      for (int c = 1; c < size; ++c) along();
      for (int col = 1; col < end; ++col) {
        const bool dot = (bits >> (kCellWidth - 1 - col)) & 1u;
        for (int c = 0; c < size; ++c) {
          along();
          if (dot) write();
        }
      }
      if (!MoveToAndStep<Up>(rx, ry)) return false;
    }
  }

  // The next start lies 8 x size dots along from this one.
  int32_t qx = px;
  int32_t qy = py;
  const int32_t advance = kCellWidth * size;
  switch (Along) {
    case kRight: qx += advance; break;
    case kUp: qy += advance; break;
    case kLeft: qx -= advance; break;
    case kDown: qy -= advance; break;
  }
  if (qx < 0 || qx >= g_drv.ops.Width || qy < 0 || qy >= g_drv.ops.Height) return false;
  MoveTo(static_cast<uint16_t>(qx), static_cast<uint16_t>(qy));
  return true;
}

using GlyphWriter = bool (*)(const uint8_t*, int);

// The step directions for each angle: along (writing), up (the glyph's
// top), down (the descender).
GlyphWriter WriterForAngle(int16_t angle) {
  switch (angle) {
    case 0: return DrawGlyph<kRight, kUp, kDown>;
    case 90: return DrawGlyph<kUp, kLeft, kRight>;
    case 180: return DrawGlyph<kLeft, kDown, kUp>;
    case 270: return DrawGlyph<kDown, kRight, kLeft>;
    default: return nullptr;
  }
}

// Reads the caller's bytes: `count` of them (a 16-bit word taken as
// unsigned, like every count of the driver), or up to a zero byte when the
// count is 0. Prefix bytes count like any other.
struct TextSource {
  const unsigned char* next;
  uint16_t left;  // bytes left in counted mode
  bool counted;

  // The next byte, or false at the end of the text.
  bool Take(unsigned char& byte) {
    if (counted) {
      if (left == 0) return false;
      --left;
      byte = *next++;
      return true;
    }
    if (*next == 0) return false;
    byte = *next++;
    return true;
  }

  // The next character code by the prefix rules, or false at the end:
  // '`' takes the byte after it as it is, '^' adds 128, '~' subtracts 64,
  // and the code is the byte plus the offset, modulo 256.
  bool NextCode(uint8_t& code) {
    int offset = 0;
    unsigned char byte = 0;
    for (;;) {
      if (!Take(byte)) return false;
      if (byte == '`') {
        if (!Take(byte)) return false;
        break;
      }
      if (byte == '^') {
        offset += 128;
      } else if (byte == '~') {
        offset -= 64;
      } else {
        break;
      }
    }
    code = static_cast<uint8_t>(byte + offset);
    return true;
  }
};

void WriteText(int16_t size, int16_t angle, int16_t count, const char* chars) {
  TextSource source{reinterpret_cast<const unsigned char*>(chars),
                    static_cast<uint16_t>(count), count != 0};
  const uint16_t s = static_cast<uint16_t>(size);
  if (s < 1 || s > kMaxTextSize) {
    g_drv.LastStatus = kTextBadSize;
    return;
  }
  if (g_drv.font == nullptr) {
    g_drv.LastStatus = kTextNoFont;
    return;
  }
  const GlyphWriter draw = WriterForAngle(angle);
  if (draw == nullptr) {
    g_drv.LastStatus = kTextBadAngle;
    return;
  }
  if (chars == nullptr) return;  // no text: nothing to draw
  uint8_t code = 0;
  while (source.NextCode(code)) {
    if (!draw(g_drv.font + code * kGlyphBytes, s)) {
      g_drv.LastStatus = kTextOffScreen;
      return;
    }
  }
}

}  // namespace

void DrvUseBuiltinFont() {
  if (DrvBegin()) g_drv.font = BuiltinFont.data();
  DrvEnd();
}

void DrvText(int16_t size, int16_t angle, int16_t count, const char* chars) {
  DrvBandsSync();
  if (DrvBegin()) WriteText(size, angle, count, chars);
  DrvEnd();
}
