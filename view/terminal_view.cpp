// The terminal view: the monitor's picture on the controlling terminal
// (/dev/tty, so it works when stdin is a pipe), on its alternate screen.
//
// Terminals that take pictures get real pixels: the kitty graphics
// protocol, sixels or iTerm2's inline images, the picture scaled by the
// largest whole factor that fits (TERRALOG_ASPECT=square, the default) or
// stretched dot by dot to the old monitor's 4:3 (monitor), centred, the
// last line left free. Kitty and iTerm2 are sent the picture as a PNG
// (the snapshots' encoder, at zlib's fastest level), in base64; sixels
// come from libsixel. Other terminals get character symbols chosen by
// libchafa (quadrants and half blocks, or the set TERRALOG_TERMINAL names)
// over the whole screen, in 24-bit colour when COLORTERM says so, in the
// 256-colour palette when TERM does, else in the 16 colours; libchafa
// draws the symbols only.
//
// TERRALOG_TERMINAL=auto (the default) picks the protocol from the
// environment (TERM, TERM_PROGRAM, LC_TERMINAL, KITTY_WINDOW_ID; not
// inside tmux or screen) or else from the terminal's own answers to a
// kitty graphics query and a device-attributes query (sixels: attribute
// 4), waited for at most kQueryWaitMs, so a terminal that never answers
// still gets its picture at once. The same queries ask for the cell size
// in pixels when TIOCGWINSZ does not tell it.
//
// Only a changed picture is sent (in symbols only the changed lines); a
// new terminal size redraws everything. The terminal is read raw for keys
// unless stdin is that terminal (then the console reads it).
#include <chafa.h>
#include <fcntl.h>
#include <poll.h>
#include <sixel.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "view/internal.h"

namespace view {
namespace {

// Enter: alternate screen, cursor hidden, no autowrap, cleared.
constexpr char kEnter[] = "\x1b[?1049h\x1b[?25l\x1b[?7l\x1b[0m\x1b[2J";
constexpr char kLeave[] = "\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";
// Kitty keeps pictures apart from the text: ours (ids 1 and 2) go too.
constexpr char kLeaveKitty[] =
    "\x1b_Ga=d,d=I,i=1,q=2\x1b\\\x1b_Ga=d,d=I,i=2,q=2\x1b\\\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";

// How long the terminal may take to answer the queries.
constexpr int kQueryWaitMs = 150;
// The cell size in pixels when the terminal does not tell it.
constexpr int kDefaultCellWidth = 10, kDefaultCellHeight = 20;

enum class Mode { Kitty, Sixels, Iterm, Symbols, HalfBlocks };

struct View {
  int fd = -1;
  bool reads_keys = false;
  Mode mode = Mode::Symbols;
  ChafaCanvasMode colours = CHAFA_CANVAS_MODE_TRUECOLOR;
  ChafaSymbolMap* symbols = nullptr;
  ChafaTermInfo* term = nullptr;
  int cell_width = 0, cell_height = 0;  // from the terminal's answer, 0 unknown
  // What was last drawn, and for which terminal size.
  int cols = 0, rows = 0, width_px = 0, height_px = 0;
  Aspect aspect = Aspect::Square;
  Picture last;
  bool drawn = false;
  std::vector<std::string> lines;  // symbols: each line as last sent
  int kitty_id = 2;                // the id of the kitty picture shown
  // The symbols' chafa canvas, kept while its size stays (making one
  // prepares its symbol tables anew).
  ChafaCanvas* canvas = nullptr;
  int canvas_cols = 0, canvas_rows = 0;
  int parts_x = 2, parts_y = 2;     // symbols: the parts of a cell they show
  std::vector<uint8_t> parts;      // scratch: the picture at that resolution, RGB
  std::vector<uint8_t> frame;      // scratch: the picture as sent, RGB
  std::string png;                 // scratch: the frame as a PNG (kitty, iTerm2)
  std::string out;
};
View g_view;

void WriteAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    p += w;
    n -= static_cast<size_t>(w);
  }
}

void AppendCursorTo(std::string& out, int row, int col) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "\x1b[%d;%dH", row + 1, col + 1);
  out += buf;
}

long long NowMs() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

bool EnvIs(const char* name, const char* value) {
  const char* v = std::getenv(name);
  return v != nullptr && std::strcmp(v, value) == 0;
}
bool EnvSet(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0';
}

// ---- keys ------------------------------------------------------------------

int g_key_fd = -1;
int NextTtyByte(int timeout_ms) {
  pollfd p{.fd = g_key_fd, .events = POLLIN, .revents = 0};
  if (::poll(&p, 1, timeout_ms) <= 0) return -1;
  unsigned char b;
  return ::read(g_key_fd, &b, 1) == 1 ? b : -1;
}

// Bytes that came with the terminal's answers and are keys typed meanwhile.
std::string g_typed;
size_t g_typed_at = 0;
int NextTypedByte(int) {
  return g_typed_at < g_typed.size() ? static_cast<unsigned char>(g_typed[g_typed_at++]) : -1;
}

// True when fd is the controlling terminal that `tty` (opened as /dev/tty)
// reaches. Device numbers do not tell: /dev/tty has its own. A terminal
// other than the controlling one has no session to report.
bool SameTerminal(int tty, int fd) {
  if (!::isatty(fd)) return false;
  const pid_t session = ::tcgetsid(tty);
  return session >= 0 && ::tcgetsid(fd) == session;
}

// ---- the setting and the terminal's answers --------------------------------

struct Choice {
  bool automatic = true;
  Mode mode = Mode::Symbols;
  std::string symbols;  // chafa's symbol selectors after "symbols:", if any
};

// TERRALOG_TERMINAL; a value it does not know is reported and taken as auto.
Choice ReadChoice() {
  Choice c;
  const char* v = std::getenv("TERRALOG_TERMINAL");
  if (v == nullptr || *v == '\0' || std::strcmp(v, "auto") == 0) return c;
  c.automatic = false;
  if (std::strcmp(v, "kitty") == 0) {
    c.mode = Mode::Kitty;
  } else if (std::strcmp(v, "sixels") == 0) {
    c.mode = Mode::Sixels;
  } else if (std::strcmp(v, "iterm") == 0) {
    c.mode = Mode::Iterm;
  } else if (std::strcmp(v, "symbols") == 0) {
    c.mode = Mode::Symbols;
  } else if (std::strncmp(v, "symbols:", 8) == 0 && v[8] != '\0') {
    c.mode = Mode::Symbols;
    c.symbols = v + 8;
  } else if (std::strcmp(v, "halfblocks") == 0) {
    c.mode = Mode::HalfBlocks;
  } else {
    std::fprintf(stderr,
                 "%s: TERRALOG_TERMINAL=\"%s\" is not auto, kitty, sixels, iterm, symbols[:SET] or "
                 "halfblocks; auto is used\n",
                 program_invocation_short_name, v);
    c.automatic = true;
  }
  return c;
}

struct Answers {
  bool kitty = false;   // the kitty graphics query was answered OK
  bool sixels = false;  // the device attributes name sixel graphics (4)
  bool attributes = false;
  int cell_width = 0, cell_height = 0;  // CSI 6 ; height ; width t
  int area_width = 0, area_height = 0;  // CSI 4 ; height ; width t
};

// Reads the answers to the queries already sent until the device
// attributes (always the last, as terminals answer in order) or the time
// is up; what is not an answer is kept as typed keys.
Answers ReadAnswers(int fd, long long deadline_ms) {
  std::string in;
  Answers a;
  size_t at = 0;  // parsed so far
  auto parse = [&](bool final) {
    while (at < in.size()) {
      const size_t start = at;
      if (in[at] != '\x1b') {
        g_typed += in[at++];
        continue;
      }
      if (at + 1 >= in.size()) {
        if (!final) return;
        g_typed += in[at++];
        continue;
      }
      if (in[at + 1] == '_') {  // APC ... ST
        const size_t end = in.find("\x1b\\", at + 2);
        if (end == std::string::npos) {
          if (!final) return;
          at = in.size();
          continue;
        }
        const std::string body = in.substr(at + 2, end - at - 2);
        if (body.rfind("Gi=31", 0) == 0 && body.find(";OK") != std::string::npos) a.kitty = true;
        at = end + 2;
        continue;
      }
      if (in[at + 1] == '[') {
        size_t end = at + 2;
        while (end < in.size() && !(in[end] >= 0x40 && in[end] <= 0x7E)) ++end;
        if (end >= in.size()) {
          if (!final) return;
          g_typed.append(in, start, std::string::npos);
          at = in.size();
          continue;
        }
        const std::string params = in.substr(at + 2, end - at - 2);
        const char fin = in[end];
        at = end + 1;
        if (fin == 'c' && !params.empty() && params[0] == '?') {
          a.attributes = true;
          for (size_t p = 1; p < params.size();) {
            const size_t semi = params.find(';', p);
            const std::string n = params.substr(p, semi == std::string::npos ? std::string::npos : semi - p);
            if (n == "4") a.sixels = true;
            if (semi == std::string::npos) break;
            p = semi + 1;
          }
          continue;
        }
        if (fin == 't') {
          int kind = 0, h = 0, w = 0;
          if (std::sscanf(params.c_str(), "%d;%d;%d", &kind, &h, &w) == 3 && h > 0 && w > 0) {
            if (kind == 6) {
              a.cell_height = h;
              a.cell_width = w;
            } else if (kind == 4) {
              a.area_height = h;
              a.area_width = w;
            }
            continue;
          }
        }
        g_typed.append(in, start, at - start);  // a key's sequence
        continue;
      }
      g_typed += in[at++];
    }
  };
  while (!a.attributes) {
    const long long left = deadline_ms - NowMs();
    if (left <= 0) break;
    pollfd p{.fd = fd, .events = POLLIN, .revents = 0};
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    char buf[256];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    in.append(buf, static_cast<size_t>(n));
    parse(false);
  }
  parse(true);
  return a;
}

// ---- pictures ---------------------------------------------------------------

uint32_t RgbOf(const uint8_t* p) { return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2]; }

// The most frequent colour of a sparse sample of the picture.
uint32_t Background(const Picture& p) {
  uint32_t colour[16];
  int count[16] = {};
  int kinds = 0;
  const size_t n = static_cast<size_t>(p.width) * p.height;
  for (size_t i = 0; i < n; i += 97) {
    const uint32_t c = RgbOf(p.rgb.data() + i * 3);
    int k = 0;
    while (k < kinds && colour[k] != c) ++k;
    if (k == kinds) {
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

// Draws the picture into the w x h RGB frame as a tw x th rectangle at
// (ox, oy). Each output pixel takes the dot under it; where it covers
// several dots, the first that is not the picture's background, so that
// lines one dot wide stay visible. At a whole factor every dot becomes a
// block of equal pixels.
void Resample(const Picture& p, uint8_t* frame, int w, int ox, int oy, int tw, int th) {
  const uint32_t background = Background(p);
  std::vector<int> x0(static_cast<size_t>(tw)), x1(static_cast<size_t>(tw));
  bool wide = false;
  for (int x = 0; x < tw; ++x) {
    x0[x] = static_cast<int>(static_cast<long long>(x) * p.width / tw);
    x1[x] = std::max(x0[x] + 1, static_cast<int>(static_cast<long long>(x + 1) * p.width / tw));
    wide |= x1[x] - x0[x] > 1;
  }
  int last_y0 = -1, last_y1 = -1;
  for (int y = 0; y < th; ++y) {
    const int y0 = static_cast<int>(static_cast<long long>(y) * p.height / th);
    const int y1 = std::max(y0 + 1, static_cast<int>(static_cast<long long>(y + 1) * p.height / th));
    uint8_t* row = frame + (static_cast<size_t>(oy + y) * w + ox) * 3;
    if (y0 == last_y0 && y1 == last_y1) {
      std::memcpy(row, row - static_cast<size_t>(w) * 3, static_cast<size_t>(tw) * 3);
      continue;
    }
    last_y0 = y0;
    last_y1 = y1;
    for (int x = 0; x < tw; ++x) {
      const uint8_t* src = p.rgb.data() + (static_cast<size_t>(y0) * p.width + x0[x]) * 3;
      if (wide || y1 - y0 > 1) {
        for (int sy = y0; sy < y1; ++sy) {
          const uint8_t* q = p.rgb.data() + (static_cast<size_t>(sy) * p.width + x0[x]) * 3;
          bool found = false;
          for (int sx = x0[x]; sx < x1[x]; ++sx, q += 3)
            if (RgbOf(q) != background) {
              src = q;
              found = true;
              break;
            }
          if (found) break;
        }
      }
      std::memcpy(row + x * 3, src, 3);
    }
  }
}

// The largest rectangle of the picture's shape (square dots, or 4:3) within
// w x h pixels; with `whole`, square dots at the largest whole factor when
// the picture fits at all.
void Fit(const Picture& p, Aspect aspect, bool whole, int w, int h, int& tw, int& th) {
  const bool fits = p.width <= w && p.height <= h;
  const Size s = whole && aspect == Aspect::Square && fits ? WholeFit(p, aspect, w, h)
                                                            : FitShape(p, aspect, w, h);
  tw = s.w;
  th = s.h;
}

int WriteSixel(char* data, int size, void* priv) {
  static_cast<std::string*>(priv)->append(data, static_cast<size_t>(size));
  return 0;
}

// The frame as sixels: its own colours as the palette when it has at most
// 256, so every pixel keeps its colour (to the 1% steps of sixel colours).
void AppendSixels(std::string& out, const std::vector<uint8_t>& frame, int w, int h) {
  std::vector<uint8_t> palette;
  std::vector<uint8_t> index(static_cast<size_t>(w) * h);
  std::vector<uint32_t> colours;
  bool exact = true;
  uint32_t last = 0xFFFFFFFFu;
  uint8_t last_index = 0;
  for (size_t i = 0; i < index.size() && exact; ++i) {
    const uint32_t c = RgbOf(frame.data() + i * 3);
    if (c != last) {
      size_t k = 0;
      while (k < colours.size() && colours[k] != c) ++k;
      if (k == colours.size()) {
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
    std::vector<uint8_t> copy(frame);
    sixel_dither_set_diffusion_type(dither, SIXEL_DIFFUSE_NONE);
    if (SIXEL_SUCCEEDED(sixel_dither_initialize(dither, copy.data(), w, h, SIXEL_PIXELFORMAT_RGB888,
                                                SIXEL_LARGE_AUTO, SIXEL_REP_AUTO, SIXEL_QUALITY_AUTO)))
      sixel_encode(copy.data(), w, h, 8, dither, output);
  }
  if (dither != nullptr) sixel_dither_unref(dither);
  sixel_output_unref(output);
}

// The symbols' canvas of cols x rows cells.
ChafaCanvas* Canvas(int cols, int rows) {
  View& v = g_view;
  if (v.canvas != nullptr && v.canvas_cols == cols && v.canvas_rows == rows) return v.canvas;
  if (v.canvas != nullptr) chafa_canvas_unref(v.canvas);
  ChafaCanvasConfig* config = chafa_canvas_config_new();
  chafa_canvas_config_set_geometry(config, cols, rows);
  chafa_canvas_config_set_pixel_mode(config, CHAFA_PIXEL_MODE_SYMBOLS);
  chafa_canvas_config_set_canvas_mode(config, v.colours);
  chafa_canvas_config_set_symbol_map(config, v.symbols);
  chafa_canvas_config_set_dither_mode(config, CHAFA_DITHER_MODE_NONE);
  // A cell's two colours are colours of its dots, not their mean.
  chafa_canvas_config_set_color_extractor(config, CHAFA_COLOR_EXTRACTOR_MEDIAN);
  chafa_canvas_config_set_optimizations(config, CHAFA_OPTIMIZATION_REUSE_ATTRIBUTES);
  chafa_canvas_config_set_preprocessing_enabled(config, FALSE);
  v.canvas = chafa_canvas_new(config);
  chafa_canvas_config_unref(config);
  v.canvas_cols = cols;
  v.canvas_rows = rows;
  return v.canvas;
}

// The frame (w x h RGB) on the canvas, printed to `out`.
void AppendCanvas(std::string& out, ChafaCanvas* canvas, const std::vector<uint8_t>& frame, int w, int h) {
  chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGB8, frame.data(), w, h, w * 3);
  GString* s = chafa_canvas_print(canvas, g_view.term);
  out.append(s->str, s->len);
  g_string_free(s, TRUE);
}

// n bytes in base64, padded, appended to `out`.
void AppendBase64(std::string& out, const uint8_t* p, size_t n) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const size_t at = out.size();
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
    const uint32_t v = (uint32_t{p[0]} << 16) | (n > 1 ? uint32_t{p[1]} << 8 : 0);
    d[0] = kDigits[v >> 18];
    d[1] = kDigits[(v >> 12) & 63];
    d[2] = n > 1 ? kDigits[(v >> 6) & 63] : '=';
    d[3] = '=';
  }
}

// Kitty: the PNG under picture `id`, shown over cols x rows cells, in
// chunks of at most 4096 base64 characters (3072 bytes) as the protocol
// asks, each but the last marked m=1.
void AppendKittyPng(std::string& out, const std::string& png, int id, int cols, int rows) {
  constexpr size_t kChunk = 3072;
  char head[96];
  std::snprintf(head, sizeof head, "\x1b_Ga=T,f=100,c=%d,r=%d,i=%d,q=2,", cols, rows, id);
  out += head;
  const auto* bytes = reinterpret_cast<const uint8_t*>(png.data());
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

// iTerm2: the PNG as an inline file, stretched over cols x rows cells.
void AppendItermPng(std::string& out, const std::string& png, int cols, int rows) {
  char head[128];
  std::snprintf(head, sizeof head, "\x1b]1337;File=inline=1;size=%zu;width=%d;height=%d;preserveAspectRatio=0:",
                png.size(), cols, rows);
  out += head;
  AppendBase64(out, reinterpret_cast<const uint8_t*>(png.data()), png.size());
  out += '\a';
}

bool AllBlack(const Picture& p) {
  return std::all_of(p.rgb.begin(), p.rgb.end(), [](uint8_t v) { return v == 0; });
}

void ShowPixels(const Picture& p, int cols, int rows, int cw, int ch) {
  std::string& out = g_view.out;
  if (AllBlack(p)) {  // a blank screen (graphics just begun): cleared in black
    if (g_view.mode == Mode::Kitty) out += "\x1b_Ga=d,d=I,i=1,q=2\x1b\\\x1b_Ga=d,d=I,i=2,q=2\x1b\\";
    out += "\x1b[48;2;0;0;0m\x1b[2J\x1b[0m";
    return;
  }
  const int free_rows = rows > 1 ? rows - 1 : rows;  // a picture on the last line would scroll
  int tw = 0, th = 0;
  Fit(p, g_view.aspect, true, cols * cw, free_rows * ch, tw, th);
  const int used_cols = std::min(cols, (tw + cw - 1) / cw);
  const int used_rows = std::min(free_rows, (th + ch - 1) / ch);
  const int w = used_cols * cw, h = used_rows * ch;
  tw = std::min(tw, w);
  th = std::min(th, h);
  g_view.frame.assign(static_cast<size_t>(w) * h * 3, 0);
  Resample(p, g_view.frame.data(), w, (w - tw) / 2, (h - th) / 2, tw, th);
  AppendCursorTo(out, (free_rows - used_rows) / 2, (cols - used_cols) / 2);
  if (g_view.mode == Mode::Sixels) {
    AppendSixels(out, g_view.frame, w, h);
    return;
  }
  std::string& png = g_view.png;
  png.clear();
  if (!AppendLivePng(png, g_view.frame.data(), w, h)) return;
  if (g_view.mode == Mode::Iterm) {
    AppendItermPng(out, png, used_cols, used_rows);
    return;
  }
  // Each picture under a new id of two, then the one before it goes.
  const int old = g_view.kitty_id;
  g_view.kitty_id = 3 - old;
  AppendKittyPng(out, png, g_view.kitty_id, used_cols, used_rows);
  char del[48];
  std::snprintf(del, sizeof del, "\x1b_Ga=d,d=I,i=%d,q=2\x1b\\", old);
  out += del;
}

// Symbols over the whole screen, the picture centred in black. Chafa
// matches symbols to 8 x 8 pixels a cell and averages over each part of a
// symbol, which would dim a line one dot wide to nothing; so the picture is
// resampled here to the grid of the symbols' own parts (2 x 2 a cell for
// quadrants, 1 x 2 for half blocks, 2 x 4 for braille, 2 x 3 for
// sextants), keeping thin lines, and each part is filled.
void ShowSymbols(const Picture& p, int cols, int rows, int cw, int ch) {
  int tw = 0, th = 0;
  Fit(p, g_view.aspect, false, cols * cw, rows * ch, tw, th);
  const int gx = g_view.parts_x, gy = g_view.parts_y;
  const int gw = cols * gx, gh = rows * gy;
  const int sw = std::clamp(static_cast<int>((static_cast<long long>(tw) * gx + cw / 2) / cw), 1, gw);
  const int sh = std::clamp(static_cast<int>((static_cast<long long>(th) * gy + ch / 2) / ch), 1, gh);
  std::vector<uint8_t>& parts = g_view.parts;
  parts.assign(static_cast<size_t>(gw) * gh * 3, 0);
  Resample(p, parts.data(), gw, (gw - sw) / 2, (gh - sh) / 2, sw, sh);
  constexpr int kCellPixels = 8;
  const int w = cols * kCellPixels, h = rows * kCellPixels;
  g_view.frame.resize(static_cast<size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y) {
    const uint8_t* src = parts.data() + static_cast<size_t>(y * gy / kCellPixels) * gw * 3;
    uint8_t* dst = g_view.frame.data() + static_cast<size_t>(y) * w * 3;
    for (int x = 0; x < w; ++x) std::memcpy(dst + x * 3, src + (x * gx / kCellPixels) * 3, 3);
  }

  std::string text;
  AppendCanvas(text, Canvas(cols, rows), g_view.frame, w, h);
  // One line a row, each starting and ending with the colours reset; only
  // lines that differ from what the terminal shows are sent.
  g_view.lines.resize(static_cast<size_t>(rows));
  const char* line = text.data();
  const char* end = text.data() + text.size();
  for (int r = 0; r < rows && line <= end; ++r) {
    const char* nl = static_cast<const char*>(std::memchr(line, '\n', static_cast<size_t>(end - line)));
    const char* stop = nl != nullptr ? nl : end;
    std::string& last = g_view.lines[static_cast<size_t>(r)];
    if (last.size() != static_cast<size_t>(stop - line) || last.compare(0, last.size(), line, stop - line) != 0) {
      last.assign(line, stop);
      AppendCursorTo(g_view.out, r, 0);
      g_view.out += last;
    }
    line = stop + 1;
  }
}

// The symbols of a mode: half blocks; the set named after "symbols:"; or
// quadrants and half blocks, which nearly every terminal font has.
ChafaSymbolMap* SymbolMap(Mode mode, const std::string& selectors) {
  ChafaSymbolMap* map = chafa_symbol_map_new();
  if (mode == Mode::HalfBlocks) {
    chafa_symbol_map_add_by_tags(map, CHAFA_SYMBOL_TAG_VHALF);
    return map;
  }
  if (!selectors.empty()) {
    GError* error = nullptr;
    if (chafa_symbol_map_apply_selectors(map, selectors.c_str(), &error)) return map;
    std::fprintf(stderr, "%s: TERRALOG_TERMINAL=\"symbols:%s\": %s; quadrants and half blocks are used\n",
                 program_invocation_short_name, selectors.c_str(),
                 error != nullptr ? error->message : "not a symbol set");
    if (error != nullptr) g_error_free(error);
    chafa_symbol_map_unref(map);
    map = chafa_symbol_map_new();
  }
  chafa_symbol_map_add_by_tags(map, static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_SPACE | CHAFA_SYMBOL_TAG_SOLID |
                                                                 CHAFA_SYMBOL_TAG_HALF | CHAFA_SYMBOL_TAG_QUAD));
  return map;
}

// How many parts across and down a cell the symbols show.
void SymbolParts(Mode mode, const std::string& selectors, int& x, int& y) {
  x = 2;
  y = 2;
  if (mode == Mode::HalfBlocks) {
    x = 1;
  } else if (selectors == "braille") {
    y = 4;
  } else if (selectors == "sextant") {
    y = 3;
  } else if (!selectors.empty()) {
    x = y = 8;  // chafa's own resolution
  }
}

bool SamePicture(const Picture& a, const Picture& b) {
  return a.width == b.width && a.height == b.height && a.rgb == b.rgb;
}

}  // namespace

bool TerminalAvailable() {
  const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

bool TerminalOpen() {
  // A bad setting is reported here, on the main screen.
  const Choice choice = ReadChoice();
  const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  if (!TermRaw(1, fd, kLeave)) {
    ::close(fd);
    return false;
  }
  ChafaSymbolMap* const symbols = SymbolMap(choice.mode, choice.symbols);
  g_view = View{};
  g_view.fd = fd;
  g_view.reads_keys = !SameTerminal(fd, ::fileno(stdin));
  g_key_fd = g_view.reads_keys ? fd : -1;
  std::fflush(stdout);  // what the dialogue wrote stays on the main screen
  WriteAll(fd, kEnter, sizeof kEnter - 1);

  // What the environment tells; a multiplexer passes on its outer
  // terminal's variables but not its pictures.
  const char* term_env = std::getenv("TERM");
  const std::string term = term_env != nullptr ? term_env : "";
  const bool multiplexer = EnvSet("TMUX") || EnvSet("STY") || term.rfind("screen", 0) == 0 || term.rfind("tmux", 0) == 0;
  Mode mode = choice.mode;
  bool ask_protocol = false;
  if (choice.automatic) {
    if (!multiplexer && (EnvSet("KITTY_WINDOW_ID") || term == "xterm-kitty")) {
      mode = Mode::Kitty;
    } else if (!multiplexer && (EnvIs("TERM_PROGRAM", "iTerm.app") || EnvIs("LC_TERMINAL", "iTerm2"))) {
      mode = Mode::Iterm;
    } else {
      mode = Mode::Symbols;
      ask_protocol = term != "linux" && term != "dumb";
    }
  }
  winsize ws{};
  const bool pixels_known = ::ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_xpixel > 0 && ws.ws_ypixel > 0;
  if (ask_protocol || !pixels_known) {
    std::string query;
    if (ask_protocol) query += "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
    if (!pixels_known) query += "\x1b[16t\x1b[14t";
    query += "\x1b[c";
    WriteAll(fd, query.data(), query.size());
    g_typed.clear();
    g_typed_at = 0;
    const Answers a = ReadAnswers(fd, NowMs() + kQueryWaitMs);
    if (ask_protocol) mode = a.kitty ? Mode::Kitty : a.sixels ? Mode::Sixels : Mode::Symbols;
    if (a.cell_width > 0) {
      g_view.cell_width = a.cell_width;
      g_view.cell_height = a.cell_height;
    } else if (a.area_width > 0 && ws.ws_col > 0 && ws.ws_row > 0) {
      g_view.cell_width = a.area_width / ws.ws_col;
      g_view.cell_height = a.area_height / ws.ws_row;
    }
    while (g_typed_at < g_typed.size()) QueueTerminalKey(NextTypedByte(0), NextTypedByte);
    g_typed.clear();
  }
  g_view.mode = mode;
  if (mode == Mode::Kitty) TermSetLeave(1, kLeaveKitty);

  const char* colorterm = std::getenv("COLORTERM");
  if (colorterm != nullptr && (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0))
    g_view.colours = CHAFA_CANVAS_MODE_TRUECOLOR;
  else if (term.find("256color") != std::string::npos || term == "xterm-kitty")
    g_view.colours = CHAFA_CANVAS_MODE_INDEXED_240;
  else
    g_view.colours = CHAFA_CANVAS_MODE_INDEXED_16;
  g_view.symbols = symbols;
  SymbolParts(mode, choice.symbols, g_view.parts_x, g_view.parts_y);
  // Every sequence chafa may need, the colours given by the canvas mode.
  g_view.term = chafa_term_db_get_fallback_info(chafa_term_db_get_default());
  TermHoldStderr();  // reports made meanwhile appear on the main screen
  return true;
}

void TerminalClose() {
  if (g_view.fd < 0) return;
  std::fflush(stdout);
  TermRestore(1);  // leaves the alternate screen, then the modes
  TermReleaseStderr();
  ::close(g_view.fd);
  if (g_view.symbols != nullptr) chafa_symbol_map_unref(g_view.symbols);
  if (g_view.term != nullptr) chafa_term_info_unref(g_view.term);
  if (g_view.canvas != nullptr) chafa_canvas_unref(g_view.canvas);
  g_view = View{};
  g_key_fd = -1;
}

int TerminalKeyFd() { return g_key_fd; }

// What the program writes to a stdout that is this terminal (the Z-100
// console's escape sequences) lands on the picture: the next refresh
// clears the screen and sends all of it again.
void TerminalConsoleWritten() {
  if (g_view.fd >= 0 && SameTerminal(g_view.fd, ::fileno(stdout))) g_view.cols = 0;
}

void TerminalPollKeys() {
  if (g_key_fd < 0) return;
  for (int b; (b = NextTtyByte(0)) >= 0;) QueueTerminalKey(b, NextTtyByte);
}

void TerminalShow(const Picture& p) {
  if (g_view.fd < 0 || p.width <= 0 || p.height <= 0) return;
  winsize ws{};
  int cols = 80, rows = 24, width_px = 0, height_px = 0;
  if (::ioctl(g_view.fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    cols = ws.ws_col;
    rows = ws.ws_row;
    width_px = ws.ws_xpixel;
    height_px = ws.ws_ypixel;
  }
  const Aspect aspect = AspectSetting();
  const bool same_screen = cols == g_view.cols && rows == g_view.rows && width_px == g_view.width_px &&
                           height_px == g_view.height_px && aspect == g_view.aspect;
  if (same_screen && g_view.drawn && SamePicture(p, g_view.last)) return;
  std::string& out = g_view.out;
  out.clear();
  if (!same_screen) {
    g_view.cols = cols;
    g_view.rows = rows;
    g_view.width_px = width_px;
    g_view.height_px = height_px;
    g_view.aspect = aspect;
    g_view.lines.clear();
    out += "\x1b[0m\x1b[2J";
  }
  int cw = kDefaultCellWidth, ch = kDefaultCellHeight;
  if (width_px >= cols && height_px >= rows && width_px > 0 && height_px > 0) {
    cw = width_px / cols;
    ch = height_px / rows;
  } else if (g_view.cell_width > 0 && g_view.cell_height > 0) {
    cw = g_view.cell_width;
    ch = g_view.cell_height;
  }
  if (g_view.mode == Mode::Symbols || g_view.mode == Mode::HalfBlocks)
    ShowSymbols(p, cols, rows, cw, ch);
  else
    ShowPixels(p, cols, rows, cw, ch);
  g_view.last.width = p.width;
  g_view.last.height = p.height;
  g_view.last.rgb = p.rgb;
  g_view.drawn = true;
  if (!out.empty()) WriteAll(g_view.fd, out.data(), out.size());
}

namespace {
const char* TerminalFailure() { return "no controlling terminal"; }
}  // namespace

const ViewOps kTerminalView = {
    .name = "terminal",
    .must_open = false,
    .can_try = TerminalAvailable,
    .open = TerminalOpen,
    .close = TerminalClose,
    .show = TerminalShow,
    .poll_keys = TerminalPollKeys,
    .key_fd = TerminalKeyFd,
    .console_written = TerminalConsoleWritten,
    .failure = TerminalFailure,
};

}  // namespace view
