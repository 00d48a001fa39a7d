/*
 * Turns pictures into the bytes a terminal draws: sixels, kitty and iTerm2 image sequences, or
 * lines of symbols made by chafa. A picture is first resampled into a frame, either as RGB or,
 * after IndexPicture, as one palette index a dot, and the frame is then encoded. Both resampling
 * paths share one template, so they pick dots by the same rule. The sequence writers append to the
 * caller's string, so several can be joined into one output, while SymbolEncoder replaces the
 * caller's lines and keeps its chafa objects between frames.
 */
#include "view/terminal_encoders.h"

#include <chafa.h>
#include <sixel.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "view/libraries.h"

namespace view {
namespace {

uint32_t RgbOf(const uint8_t* p) { return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2]; }

// libsixel hands over its output in pieces, so each is appended to the string passed as `priv`.
int WriteSixel(char* data, int size, void* priv) {
  static_cast<std::string*>(priv)->append(data, static_cast<size_t>(size));
  return 0;
}

}  // namespace

// The commonest colour among a sample of the dots, not an exact count: a 640 x 200 picture has
// 128000 dots, of which 1320 are looked at. On a tie the colour met first wins, and a picture
// without dots gives black.
uint32_t PictureBackground(const pc::Picture& p) {
  uint32_t colour[16];
  int count[16] = {};
  int kinds = 0;
  const size_t n = static_cast<size_t>(p.width) * p.height;
  for (size_t i = 0; i < n; i += 97) {
    const uint32_t c = RgbOf(p.rgb.data() + i * 3);
    int k = 0;
    while (k < kinds && colour[k] != c) ++k;
    if (k == kinds) {
      // The table is full: samples of further colours are dropped, while the 16 known ones go on
      // counting.
      if (kinds == 16) continue;
      colour[kinds++] = c;
    }
    ++count[k];
  }
  int best = 0;
  for (int k = 1; k < kinds; ++k)
    if (count[k] > count[best]) best = k;
  return kinds > 0 ? colour[best] : 0;
}

namespace {

// A dot of B bytes: an RGB colour (3) or a palette index (1).
template <int B>
uint32_t DotValue(const uint8_t* q) {
  if constexpr (B == 3) return RgbOf(q);
  return *q;
}

// ResampleFrame for dots of B bytes in a pw x ph picture.
template <int B>
void ResampleDots(const uint8_t* pic, int pw, int ph, uint32_t background, uint8_t* frame, int w, int ox, int oy,
                  int tw, int th) {
  // The divisions below need sizes above 0. The target rectangle is not checked against the frame,
  // so the caller must make sure that ox + tw is at most w and that the frame has oy + th rows.
  if (pw <= 0 || ph <= 0 || tw <= 0 || th <= 0) return;
  const size_t stride = static_cast<size_t>(w) * B;
  if (tw % pw == 0 && th % ph == 0) {
    // A whole factor: each dot a block of k x l pixels, each row made once.
    const int k = tw / pw, l = th / ph;
    for (int y = 0; y < ph; ++y) {
      uint8_t* row = frame + static_cast<size_t>(oy + y * l) * stride + static_cast<size_t>(ox) * B;
      const uint8_t* src = pic + static_cast<size_t>(y) * pw * B;
      uint8_t* d = row;
      for (int x = 0; x < pw; ++x, src += B)
        for (int r = 0; r < k; ++r, d += B) std::memcpy(d, src, B);
      for (int r = 1; r < l; ++r) std::memcpy(row + r * stride, row, static_cast<size_t>(tw) * B);
    }
    return;
  }
  // Target column x covers the source columns from x0 up to but not including x1, at least one.
  // Shrinking 640 to 480, column 2 covers 2 and 3; enlarging 320 to 480, columns 0 and 1 both show
  // source column 0.
  std::vector<int> x0(static_cast<size_t>(tw)), x1(static_cast<size_t>(tw));
  bool wide = false;
  for (int x = 0; x < tw; ++x) {
    x0[x] = static_cast<int>(static_cast<long long>(x) * pw / tw);
    x1[x] = std::max(x0[x] + 1, static_cast<int>(static_cast<long long>(x + 1) * pw / tw));
    wide |= x1[x] - x0[x] > 1;
  }
  int last_y0 = -1, last_y1 = -1;
  for (int y = 0; y < th; ++y) {
    const int y0 = static_cast<int>(static_cast<long long>(y) * ph / th);
    const int y1 = std::max(y0 + 1, static_cast<int>(static_cast<long long>(y + 1) * ph / th));
    uint8_t* row = frame + static_cast<size_t>(oy + y) * stride + static_cast<size_t>(ox) * B;
    // The same source rows as the line before, as happens when enlarging, so the finished line is
    // copied. The starting values of -1 keep this from matching on the first line, which has none
    // above it.
    if (y0 == last_y0 && y1 == last_y1) {
      std::memcpy(row, row - stride, static_cast<size_t>(tw) * B);
      continue;
    }
    last_y0 = y0;
    last_y1 = y1;
    for (int x = 0; x < tw; ++x) {
      const uint8_t* src = pic + (static_cast<size_t>(y0) * pw + x0[x]) * B;
      // Where several dots fall on one pixel, the first that differs from the background wins,
      // searched row by row. Taking just the corner dot would make thin lines vanish in a reduced
      // picture. If all are background, the corner dot already in src is right.
      if (wide || y1 - y0 > 1) {
        for (int sy = y0; sy < y1; ++sy) {
          const uint8_t* q = pic + (static_cast<size_t>(sy) * pw + x0[x]) * B;
          bool found = false;
          for (int sx = x0[x]; sx < x1[x]; ++sx, q += B)
            if (DotValue<B>(q) != background) {
              src = q;
              found = true;
              break;
            }
          if (found) break;
        }
      }
      std::memcpy(row + x * B, src, B);
    }
  }
}

}  // namespace

// The background is worked out anew at each call here, whereas ResampleIndexed uses the one
// IndexPicture stored.
void ResampleFrame(const pc::Picture& p, uint8_t* frame, int w, int ox, int oy, int tw, int th) {
  ResampleDots<3>(p.rgb.data(), p.width, p.height, PictureBackground(p), frame, w, ox, oy, tw, th);
}

// Gives false at the 257th colour, as an index is one byte. `out` is then only partly filled and
// must not be drawn; the caller needs an RGB path for such a picture.
bool IndexPicture(const pc::Picture& p, IndexedPicture& out) {
  out.width = p.width;
  out.height = p.height;
  out.palette.clear();
  const size_t n = static_cast<size_t>(std::max(p.width, 0)) * std::max(p.height, 0);
  out.index.resize(n);
  // Runs of one colour are the rule: a new colour is looked up at a change.
  uint32_t last = 0xFFFFFFFFu;
  uint8_t last_index = 0;
  const uint8_t* q = p.rgb.data();
  for (size_t i = 0; i < n; ++i, q += 3) {
    const uint32_t c = RgbOf(q);
    // `last` starts with bits above the 24 of a colour, so the first dot cannot match it and is
    // looked up.
    if (c != last) {
      size_t k = 0;
      while (k < out.palette.size() && out.palette[k] != c) ++k;
      if (k == out.palette.size()) {
        if (k == 256) return false;
        out.palette.push_back(c);
      }
      last = c;
      last_index = static_cast<uint8_t>(k);
    }
    out.index[i] = last_index;
  }
  out.background = 0;
  // The background is sampled from these same dots, so a picture with any dots has it in the
  // palette. Index 0 remains for an empty one.
  const uint32_t background = PictureBackground(p);
  for (size_t k = 0; k < out.palette.size(); ++k)
    if (out.palette[k] == background) out.background = static_cast<uint8_t>(k);
  return true;
}

// Finds or adds a colour, for something drawn beside the picture's own dots. Adding at the end
// leaves the indices already stored valid; -1 means all 256 places are taken by other colours.
int IndexOfColour(IndexedPicture& p, uint32_t rgb) {
  for (size_t k = 0; k < p.palette.size(); ++k)
    if (p.palette[k] == rgb) return static_cast<int>(k);
  if (p.palette.size() == 256) return -1;
  p.palette.push_back(rgb);
  return static_cast<int>(p.palette.size() - 1);
}

// The frame here has one byte a pixel, so its lines are w bytes apart, not 3 * w. Dots are
// compared with the background by index.
void ResampleIndexed(const IndexedPicture& p, uint8_t* frame, int w, int ox, int oy, int tw, int th) {
  ResampleDots<1>(p.index.data(), p.width, p.height, p.background, frame, w, ox, oy, tw, th);
}

// Each index must be below palette.size(). Failures are not reported: an unusable size or palette,
// or an output that cannot be made, leaves `out` as it was.
void AppendSixelsIndexed(std::string& out, const uint8_t* index, const std::vector<uint32_t>& palette, int w,
                         int h) {
  if (w <= 0 || h <= 0 || palette.empty() || palette.size() > 256) return;
  std::vector<uint8_t> colours;
  colours.reserve(palette.size() * 3);
  for (const uint32_t c : palette) {
    colours.push_back(static_cast<uint8_t>(c >> 16));
    colours.push_back(static_cast<uint8_t>(c >> 8));
    colours.push_back(static_cast<uint8_t>(c));
  }
  sixel_output_t* output = nullptr;
  sixel_dither_t* dither = nullptr;
  if (SIXEL_FAILED(sixel_output_new(&output, WriteSixel, &out, nullptr))) return;
  sixel_output_set_encode_policy(output, SIXEL_ENCODEPOLICY_FAST);
  if (SIXEL_SUCCEEDED(sixel_dither_new(&dither, static_cast<int>(palette.size()), nullptr))) {
    sixel_dither_set_palette(dither, colours.data());
    sixel_dither_set_pixelformat(dither, SIXEL_PIXELFORMAT_PAL8);
    // libsixel reads the indices as they are, and does not write into them.
    sixel_encode(const_cast<uint8_t*>(index), w, h, 8, dither, output);
    sixel_dither_unref(dither);
  }
  sixel_output_unref(output);
}

// Up to 256 colours are sent exactly, through a palette collected on the way; a picture with more
// is reduced to 256 by libsixel.
void AppendSixels(std::string& out, const uint8_t* rgb, int w, int h) {
  if (w <= 0 || h <= 0) return;
  std::vector<uint8_t> palette;
  std::vector<uint8_t> index(static_cast<size_t>(w) * h);
  std::vector<uint32_t> colours;
  bool exact = true;
  uint32_t last = 0xFFFFFFFFu;
  uint8_t last_index = 0;
  for (size_t i = 0; i < index.size() && exact; ++i) {
    const uint32_t c = RgbOf(rgb + i * 3);
    if (c != last) {
      size_t k = 0;
      while (k < colours.size() && colours[k] != c) ++k;
      if (k == colours.size()) {
        // An index past 255 does not fit its byte, so the scan stops and the half-filled index is
        // left unused.
        if (k == 256) {
          exact = false;
          break;
        }
        colours.push_back(c);
      }
      last = c;
      last_index = static_cast<uint8_t>(k);
    }
    index[i] = last_index;
  }
  sixel_output_t* output = nullptr;
  sixel_dither_t* dither = nullptr;
  if (SIXEL_FAILED(sixel_output_new(&output, WriteSixel, &out, nullptr))) return;
  if (exact) {
    for (const uint32_t c : colours) {
      palette.push_back(static_cast<uint8_t>(c >> 16));
      palette.push_back(static_cast<uint8_t>(c >> 8));
      palette.push_back(static_cast<uint8_t>(c));
    }
    if (SIXEL_SUCCEEDED(sixel_dither_new(&dither, static_cast<int>(colours.size()), nullptr))) {
      sixel_dither_set_palette(dither, palette.data());
      sixel_dither_set_pixelformat(dither, SIXEL_PIXELFORMAT_PAL8);
      sixel_encode(index.data(), w, h, 8, dither, output);
    }
  } else if (SIXEL_SUCCEEDED(sixel_dither_new(&dither, 256, nullptr))) {
    // sixel_encode takes pixels it may write to, and the caller's are const, so both libsixel
    // steps work on a copy.
    std::vector<uint8_t> copy(rgb, rgb + static_cast<size_t>(w) * h * 3);
    // Error diffusion would speckle flat areas with neighbouring palette colours.
    sixel_dither_set_diffusion_type(dither, SIXEL_DIFFUSE_NONE);
    if (SIXEL_SUCCEEDED(sixel_dither_initialize(dither, copy.data(), w, h, SIXEL_PIXELFORMAT_RGB888,
                                                SIXEL_LARGE_AUTO, SIXEL_REP_AUTO, SIXEL_QUALITY_AUTO)))
      sixel_encode(copy.data(), w, h, 8, dither, output);
  }
  // Still null when sixel_dither_new failed in either branch.
  if (dither != nullptr) sixel_dither_unref(dither);
  sixel_output_unref(output);
}

void AppendBase64(std::string& out, const uint8_t* p, size_t n) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const size_t at = out.size();
  // Each group of three bytes, full or begun, takes four digits: n = 4 gives 6 / 3 * 4 = 8.
  // Growing the string may move its memory, so `p` must not point into `out`.
  out.resize(at + (n + 2) / 3 * 4);
  char* d = out.data() + at;
  for (; n >= 3; n -= 3, p += 3, d += 4) {
    const uint32_t v = (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
    d[0] = kDigits[v >> 18];
    d[1] = kDigits[(v >> 12) & 63];
    d[2] = kDigits[(v >> 6) & 63];
    d[3] = kDigits[v & 63];
  }
  if (n > 0) {
    // One or two bytes are left. Missing bits count as zero, and '=' fills the group: one byte
    // gives two digits and "==", two bytes give three digits and "=".
    const uint32_t v = (uint32_t{p[0]} << 16) | (n > 1 ? uint32_t{p[1]} << 8 : 0);
    d[0] = kDigits[v >> 18];
    d[1] = kDigits[(v >> 12) & 63];
    d[2] = n > 1 ? kDigits[(v >> 6) & 63] : '=';
    d[3] = '=';
  }
}

// The picture is stretched over cols x rows cells, and q=2 keeps the terminal from sending replies
// that would arrive as input.
void AppendKittyPng(std::string& out, const std::string& png, int id, int cols, int rows) {
  constexpr size_t kChunk = 3072;
  char head[96];
  std::snprintf(head, sizeof head, "\x1b_Ga=T,f=100,c=%d,r=%d,i=%d,q=2,", cols, rows, id);
  out += head;
  const auto* bytes = reinterpret_cast<const uint8_t*>(png.data());
  // A chunk of 3072 bytes divides by 3, so it becomes 4096 digits with no '=' before the last one.
  // A PNG of 7000 bytes goes out as 3072, 3072 and 856; m=1 says more follows. The first chunk
  // continues the header, which is why that ends in a comma. An empty PNG still gets one closing
  // chunk.
  for (size_t at = 0;;) {
    const size_t n = std::min(kChunk, png.size() - at);
    const bool last = at + n == png.size();
    out += last ? "m=0;" : "m=1;";
    AppendBase64(out, bytes + at, n);
    out += "\x1b\\";
    at += n;
    if (last) break;
    out += "\x1b_G";
  }
}

void AppendKittyDelete(std::string& out, int id) {
  char del[48];
  std::snprintf(del, sizeof del, "\x1b_Ga=d,d=I,i=%d,q=2\x1b\\", id);
  out += del;
}

// `size` is the PNG's length before base64, and width and height without a unit are cells. Turning
// off the aspect ratio lets the picture fill exactly those cells.
void AppendItermPng(std::string& out, const std::string& png, int cols, int rows) {
  char head[128];
  std::snprintf(head, sizeof head, "\x1b]1337;File=inline=1;size=%zu;width=%d;height=%d;preserveAspectRatio=0:",
                png.size(), cols, rows);
  out += head;
  AppendBase64(out, reinterpret_cast<const uint8_t*>(png.data()), png.size());
  out += '\a';
}

void AppendTmuxPassthrough(std::string& out, std::string_view sequence) {
  out += "\x1bPtmux;";
  for (const char c : sequence) {
    // Escapes are doubled so that tmux does not take the inner sequence's own ending for the end
    // of the wrapper. The three bytes of the attributes query travel as four.
    if (c == '\x1b') out += '\x1b';
    out += c;
  }
  out += "\x1b\\";
}

// Shrinking can push isolated dots into touching parts, where they would look like a solid line.
// This blanks parts so that gaps remain: with dots at columns 0, 2 and 4 of six and tw = 3, the
// middle part becomes background. Only blanked parts are written, so `parts` must already hold the
// resampled picture.
void SeparateDots(const uint8_t* pic, int pw, int ph, uint32_t background, uint8_t* parts, int gw, int ox, int oy,
                  int tw, int th) {
  if (pw <= 0 || ph <= 0 || tw <= 0 || th <= 0) return;
  // Places outside the picture count as unlit, so dots on its edge can be tested like the others.
  const auto lit = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < pw && y < ph && RgbOf(pic + (static_cast<size_t>(y) * pw + x) * 3) != background;
  };
  // Whether each part of the row before was kept lit from isolated dots.
  std::vector<char> above(static_cast<size_t>(tw), 0);
  std::vector<int> x0(static_cast<size_t>(tw)), x1(static_cast<size_t>(tw));
  for (int x = 0; x < tw; ++x) {
    x0[x] = static_cast<int>(static_cast<long long>(x) * pw / tw);
    x1[x] = std::max(x0[x] + 1, static_cast<int>(static_cast<long long>(x + 1) * pw / tw));
  }
  int last_y1 = 0;
  for (int y = 0; y < th; ++y) {
    const int y0 = static_cast<int>(static_cast<long long>(y) * ph / th);
    const int y1 = std::max(y0 + 1, static_cast<int>(static_cast<long long>(y + 1) * ph / th));
    // Parts sharing a dot (a picture shown larger than its dots) all show it.
    const bool apart_down = y0 >= last_y1;
    // Kept for the next row's test: with 2 dot rows shown on 3, rows 0 and 1 both end at y1 = 1,
    // and row 1 starts at 0, so they share a dot and neither is blanked for the other.
    last_y1 = y1;
    bool left = false;
    for (int x = 0; x < tw; ++x) {
      // 0: nothing lit; 1: only isolated dots; 2: a dot with a lit neighbour.
      int kind = 0;
      for (int sy = y0; sy < y1 && kind < 2; ++sy)
        for (int sx = x0[x]; sx < x1[x] && kind < 2; ++sx) {
          // One lit neighbour among the eight makes the dot part of a shape. That sets kind to 2
          // and ends the search, so lines and filled areas are never thinned.
          if (!lit(sx, sy)) continue;
          kind = 1;
          for (int dy = -1; dy <= 1 && kind == 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
              if ((dx != 0 || dy != 0) && lit(sx + dx, sy + dy)) {
                kind = 2;
                break;
              }
        }
      bool kept = kind == 1;
      // `left` is false at the start of each row, so x1[x - 1] is read only from the second part
      // on. The comparison passes over parts that show the same dot.
      if (kept && ((left && x0[x] >= x1[x - 1]) || (above[x] && apart_down))) {
        uint8_t* q = parts + (static_cast<size_t>(oy + y) * gw + ox + x) * 3;
        q[0] = static_cast<uint8_t>(background >> 16);
        q[1] = static_cast<uint8_t>(background >> 8);
        q[2] = static_cast<uint8_t>(background);
        kept = false;
      }
      // A blanked part counts as a gap, so the next isolated dot along the row or below may stay.
      above[x] = kept;
      left = kept;
    }
  }
}

// The caller owns the returned reference and can hand it to SymbolEncoder::Configure, which takes
// it over.
ChafaSymbolMap* NewQuadrantSymbols() {
  ChafaSymbolMap* map = chafa_symbol_map_new();
  chafa_symbol_map_add_by_tags(map, static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_SPACE | CHAFA_SYMBOL_TAG_SOLID |
                                                                 CHAFA_SYMBOL_TAG_HALF | CHAFA_SYMBOL_TAG_QUAD));
  return map;
}

// The canvas mode as the plain int Configure accepts; Encode casts it back to chafa's type.
int TrueColourMode() { return CHAFA_CANVAS_MODE_TRUECOLOR; }

SymbolEncoder::~SymbolEncoder() {
  if (canvas_ != nullptr) chafa_canvas_unref(canvas_);
  if (term_ != nullptr) chafa_term_info_unref(term_);
  if (symbols_ != nullptr) chafa_symbol_map_unref(symbols_);
}

// Takes over the caller's reference to `symbols` and releases the old map. The canvas was built
// with the old map and colours, so it is dropped here and the next Encode makes a new one.
void SymbolEncoder::Configure(ChafaSymbolMap* symbols, int colours) {
  if (symbols_ != nullptr) chafa_symbol_map_unref(symbols_);
  symbols_ = symbols;
  colours_ = colours;
  if (canvas_ != nullptr) chafa_canvas_unref(canvas_);
  canvas_ = nullptr;
  cols_ = rows_ = 0;
  // Every sequence chafa may need, the colours given by the canvas mode.
  if (term_ == nullptr) term_ = chafa_term_db_get_fallback_info(chafa_term_db_get_default());
}

// `rgb` must hold cols * kCellPixels by rows * kCellPixels pixels without padding between lines.
// Before Configure has supplied a symbol map, the result is no lines.
void SymbolEncoder::Encode(const uint8_t* rgb, int cols, int rows, std::vector<std::string>& lines) {
  lines.clear();
  if (cols <= 0 || rows <= 0 || symbols_ == nullptr) return;
  // The canvas is reused while the size stays the same, so a redraw costs only the drawing and
  // printing.
  if (canvas_ == nullptr || cols != cols_ || rows != rows_) {
    if (canvas_ != nullptr) chafa_canvas_unref(canvas_);
    ChafaCanvasConfig* config = chafa_canvas_config_new();
    chafa_canvas_config_set_geometry(config, cols, rows);
    chafa_canvas_config_set_pixel_mode(config, CHAFA_PIXEL_MODE_SYMBOLS);
    chafa_canvas_config_set_canvas_mode(config, static_cast<ChafaCanvasMode>(colours_));
    chafa_canvas_config_set_symbol_map(config, symbols_);
    chafa_canvas_config_set_dither_mode(config, CHAFA_DITHER_MODE_NONE);
    // A cell's two colours are colours of its dots, not their mean.
    chafa_canvas_config_set_color_extractor(config, CHAFA_COLOR_EXTRACTOR_MEDIAN);
    chafa_canvas_config_set_optimizations(config, CHAFA_OPTIMIZATION_REUSE_ATTRIBUTES);
    // chafa's preprocessing can change contrast and saturation, and the picture's colours should
    // stay as they are.
    chafa_canvas_config_set_preprocessing_enabled(config, FALSE);
    canvas_ = chafa_canvas_new(config);
    chafa_canvas_config_unref(config);
    cols_ = cols;
    rows_ = rows;
  }
  const int w = cols * kCellPixels, h = rows * kCellPixels;
  chafa_canvas_draw_all_pixels(canvas_, CHAFA_PIXEL_RGB8, rgb, w, h, w * 3);
  GString* s = chafa_canvas_print(canvas_, term_);
  const char* line = s->str;
  const char* end = s->str + s->len;
  // chafa prints the rows parted by newlines. The last has none, so its stop is `end`, and
  // stepping one past that ends the loop. Testing with <= still lets an empty last row through.
  for (int r = 0; r < rows && line <= end; ++r) {
    const char* nl = static_cast<const char*>(std::memchr(line, '\n', static_cast<size_t>(end - line)));
    const char* stop = nl != nullptr ? nl : end;
    lines.emplace_back(line, stop);
    line = stop + 1;
  }
  g_string_free(s, TRUE);
}

// Draws from gx x gy parts a cell by enlarging them to the pixels Encode expects. Pixel x reads
// part x * gx / kCellPixels: with gx = 2, the left half of the first cell shows part 0 and the
// right half part 1. More parts a side than kCellPixels would leave some unread.
void SymbolEncoder::EncodeParts(const uint8_t* parts, int gx, int gy, int cols, int rows,
                                std::vector<std::string>& lines) {
  lines.clear();
  if (cols <= 0 || rows <= 0 || gx <= 0 || gy <= 0) return;
  const int w = cols * kCellPixels, h = rows * kCellPixels, gw = cols * gx;
  // A member, so its memory is reused from one frame to the next.
  frame_.resize(static_cast<size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y) {
    const uint8_t* src = parts + static_cast<size_t>(y * gy / kCellPixels) * gw * 3;
    uint8_t* dst = frame_.data() + static_cast<size_t>(y) * w * 3;
    for (int x = 0; x < w; ++x) std::memcpy(dst + x * 3, src + (x * gx / kCellPixels) * 3, 3);
  }
  Encode(frame_.data(), cols, rows, lines);
}

}  // namespace view
