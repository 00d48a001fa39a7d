#pragma once
// The driver's built-in bitmap font: 256 glyphs of 7 x 9 dots, 9 bytes
// each, glyph c at bytes 9c .. 9c+8. Byte 0 is the top dot row, byte 8 the
// bottom one; bits 6..0 are the dots from left to right and bit 7 is never
// drawn. Bit 7 of byte 8 is the descender flag: that glyph is written three
// rows (times the size) lower, so its rows 6..8 hang below the base line.
#include <array>
#include <cstdint>

inline constexpr int kGlyphBytes = 9;
inline constexpr int kGlyphCount = 256;
inline constexpr uint8_t kDescenderFlag = 0x80;  // in byte 8

extern const std::array<uint8_t, kGlyphCount * kGlyphBytes> BuiltinFont;
