#pragma once
// The terminal view's encoders: an RGB frame (3 bytes a pixel, top row
// first) to the bytes a terminal draws it from, pure, with no terminal
// behind them. Sixels (libsixel, the frame's own colours as the palette),
// the kitty graphics protocol and iTerm2's inline images (a PNG in
// base64), and character symbols (libchafa, given a symbol set).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pc/pc.h"

// libchafa's own types, declared as its headers do.
typedef struct ChafaSymbolMap ChafaSymbolMap;
typedef struct ChafaCanvas ChafaCanvas;
typedef struct ChafaTermInfo ChafaTermInfo;

namespace view {

// The most frequent colour of a sparse sample of the picture.
uint32_t PictureBackground(const pc::Picture& p);

// Draws the picture into the w-wide RGB frame as a tw x th rectangle at
// (ox, oy). Each output pixel takes the dot under it; where it covers
// several dots, the first that is not the picture's background, so that
// lines one dot wide stay visible. At a whole factor every dot becomes a
// block of equal pixels.
void ResampleFrame(const pc::Picture& p, uint8_t* frame, int w, int ox, int oy, int tw, int th);

// A picture's dots as indices (one byte a dot) into its own colours, in
// the order they first appear; `background` the index of the most
// frequent colour (PictureBackground).
struct IndexedPicture {
  int width = 0, height = 0;
  std::vector<uint8_t> index;
  std::vector<uint32_t> palette;  // 0xRRGGBB
  uint8_t background = 0;
};
// False when the picture has more than 256 colours.
bool IndexPicture(const pc::Picture& p, IndexedPicture& out);
// The index of a colour, added to the palette if it is not there; -1 when
// the palette is full.
int IndexOfColour(IndexedPicture& p, uint32_t rgb);
// ResampleFrame on the indices, into a w-wide frame of indices.
void ResampleIndexed(const IndexedPicture& p, uint8_t* frame, int w, int ox, int oy, int tw, int th);

// w x h palette indices as one sixel image, the palette as it is: no
// colour is chosen, quantised or dithered.
void AppendSixelsIndexed(std::string& out, const uint8_t* index, const std::vector<uint32_t>& palette, int w,
                         int h);

// w x h pixels of `rgb` as one sixel image (DCS ... ST): its own colours
// as the palette when it has at most 256, so every pixel keeps its colour
// (to the 1% steps of sixel colours); else 256 colours chosen by libsixel.
void AppendSixels(std::string& out, const uint8_t* rgb, int w, int h);

// n bytes in base64, padded.
void AppendBase64(std::string& out, const uint8_t* p, size_t n);

// Kitty: `png` as picture `id`, shown over cols x rows cells from the
// cursor, in chunks of at most 4096 base64 characters as the protocol
// asks, each but the last marked m=1; quiet (no answers).
void AppendKittyPng(std::string& out, const std::string& png, int id, int cols, int rows);
// Kitty: picture `id` deleted, quietly.
void AppendKittyDelete(std::string& out, int id);

// iTerm2: `png` as an inline file, stretched over cols x rows cells.
void AppendItermPng(std::string& out, const std::string& png, int cols, int rows);

// A sequence for the terminal outside tmux, passed through it (DCS tmux;
// ... ST, each Escape doubled); tmux 3.3 and later pass it on only with
// allow-passthrough on.
void AppendTmuxPassthrough(std::string& out, std::string_view sequence);

// Keeps a dotted line dotted on a grid of symbol parts made from a
// pw x ph picture (`pic`, RGB) drawn as a tw x th rectangle at (ox, oy)
// of the gw-wide grid `parts`, each part taken from the picture's dots
// under it as that drawing does (dots x * pw / tw up to (x + 1) * pw / tw,
// at least one). A part holding only isolated dots (lit, no lit dot among
// the 8 around them), when the part to its left or above is such a part
// and kept lit, is set to `background`; so dots closer than a part give
// every other part, not a solid run, while lines and lone dots stay (a
// dot under several parts lights them all).
void SeparateDots(const uint8_t* pic, int pw, int ph, uint32_t background, uint8_t* parts, int gw, int ox, int oy,
                  int tw, int th);

// A new symbol map of the space, the full block, the half blocks and the
// quadrants, which the common terminal fonts have; and the colour mode of
// 24-bit colours, for SymbolEncoder::Configure.
ChafaSymbolMap* NewQuadrantSymbols();
int TrueColourMode();

// Character symbols for a frame of cols x rows cells of 8 x 8 pixels each;
// the canvas is kept while its size stays (making one prepares its symbol
// tables anew).
class SymbolEncoder {
 public:
  SymbolEncoder() = default;
  SymbolEncoder(const SymbolEncoder&) = delete;
  SymbolEncoder& operator=(const SymbolEncoder&) = delete;
  ~SymbolEncoder();

  // Takes `symbols` (its reference) and `colours` (a ChafaCanvasMode) for
  // the canvases to come.
  void Configure(ChafaSymbolMap* symbols, int colours);
  // The frame, (cols * 8) x (rows * 8) pixels, as rows lines of symbols
  // (each starting and ending with the colours reset), appended to `lines`
  // (cleared first).
  void Encode(const uint8_t* rgb, int cols, int rows, std::vector<std::string>& lines);
  // The same from a grid of (cols * gx) x (rows * gy) parts (RGB), gx x gy
  // a cell, each part filling its share of the cell's pixels.
  void EncodeParts(const uint8_t* parts, int gx, int gy, int cols, int rows, std::vector<std::string>& lines);

  static constexpr int kCellPixels = 8;

 private:
  ChafaSymbolMap* symbols_ = nullptr;
  int colours_ = 0;
  ChafaTermInfo* term_ = nullptr;
  ChafaCanvas* canvas_ = nullptr;
  int cols_ = 0, rows_ = 0;
  std::vector<uint8_t> frame_;
};

}  // namespace view
