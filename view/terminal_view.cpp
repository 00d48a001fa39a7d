// The terminal view: the monitor's picture on the controlling terminal
// (/dev/tty, so it works when stdin is a pipe), on its alternate screen,
// its last line a plain-text status line (what the program waits for).
//
// Terminals that take pictures get real pixels: the kitty graphics
// protocol, sixels or iTerm2's inline images, the picture scaled by the
// largest whole factor that fits (TERRALOG_ASPECT=square, the default) or
// stretched dot by dot to the old monitor's 4:3 (monitor), centred above
// the status line; sixels within the terminal's own sixel limit where it
// tells it. Other terminals get character symbols chosen by libchafa
// (quadrants and half blocks, or the set TERRALOG_TERMINAL names), in
// 24-bit colour when COLORTERM says so, in the 256-colour palette when
// TERM does, else in the 16 colours. The encoders are in
// terminal_encoders.cpp, the decisions in terminal_choice.cpp, and what the
// terminal sends is parsed by terminput.
//
// TERRALOG_TERMINAL=auto (the default) picks the protocol from the
// environment (TERM, TERM_PROGRAM, LC_TERMINAL, KITTY_WINDOW_ID) or else
// from the terminal's own answers; inside tmux the queries and pictures
// are passed through it (where tmux allows that) and never sent raw, as
// tmux takes a raw APC string for the pane's title. The answers are waited
// for at most kQueryWaitMs, so a terminal that never answers still gets
// its picture at once; one that answers later still tells the view what
// it can do from then on. A mode asked for by name that the answers show
// missing is reported in one line and symbols are drawn instead.
//
// Only a changed picture is sent (in symbols only the changed lines, in
// sixels only the changed band of rows where that is smaller), wrapped in
// synchronized output where the terminal has it; a new terminal size
// redraws everything. The terminal is read raw for keys unless stdin is
// that terminal (then the console reads it and hands the answers on).
#include <chafa.h>
#include <fcntl.h>
#include <poll.h>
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

#include "settings/settings.h"
#include "terminput/terminput.h"
#include "view/internal.h"
#include "view/libraries.h"
#include "view/terminal_choice.h"
#include "view/terminal_encoders.h"

namespace view {
namespace {

using Mode = TerminalMode;

// Enter: alternate screen, cursor hidden, no autowrap, cleared.
constexpr char kEnter[] = "\x1b[?1049h\x1b[?25l\x1b[?7l\x1b[0m\x1b[2J";
constexpr char kLeave[] = "\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";
constexpr char kSyncBegin[] = "\x1b[?2026h", kSyncEnd[] = "\x1b[?2026l";

constexpr int kQueryWaitMs = kTerminalQueryWaitMs;
// What the status line says unless told otherwise.
constexpr char kDefaultStatus[] = "RETURN ends the picture";

struct View {
  int fd = -1;
  bool reads_keys = false;
  TerminalChoice choice;
  TerminalEnvironment env;
  terminput::Report report;
  TerminalDecision decision;
  ChafaCanvasMode colours = CHAFA_CANVAS_MODE_TRUECOLOR;
  // What was last drawn, and for which terminal size.
  int cols = 0, rows = 0, width_px = 0, height_px = 0;
  Aspect aspect = Aspect::Square;
  Picture last;
  bool drawn = false;
  std::vector<std::string> lines;  // symbols: each line as last sent
  int kitty_id = 2;                // the id of the kitty picture shown
  SymbolEncoder* symbols = nullptr;
  int parts_x = 2, parts_y = 2;    // symbols: the parts of a cell they show
  std::vector<uint8_t> parts;      // scratch: the picture at that resolution, RGB
  IndexedPicture indexed;          // scratch: the picture's dots as palette indices
  std::vector<uint8_t> frame;      // scratch: the picture as sent, indices or RGB
  std::vector<uint8_t> sent;       // sixels: the frame last sent
  bool sent_indexed = false;       // and whether as indices, in this palette
  std::vector<uint32_t> sent_palette;
  int sent_w = 0, sent_h = 0;
  std::string png;                 // scratch: the frame as a PNG (kitty, iTerm2)
  std::string out;
  std::string status = kDefaultStatus;
  bool status_drawn = false;
  std::string leave;               // what closing writes (kept for the signal handlers)
};
View g_view;
void ResetView() {
  View fresh;
  std::swap(g_view, fresh);
}
SymbolEncoder g_symbols;
terminput::Parser g_parser;  // the terminal's bytes when the view reads them
long long g_last_byte_ms = 0;
int g_key_fd = -1;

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

// True when fd is the controlling terminal that `tty` (opened as /dev/tty)
// reaches. Device numbers do not tell: /dev/tty has its own. A terminal
// other than the controlling one has no session to report.
bool SameTerminal(int tty, int fd) {
  if (!::isatty(fd)) return false;
  const pid_t session = ::tcgetsid(tty);
  return session >= 0 && ::tcgetsid(fd) == session;
}

bool PixelMode(Mode m) { return m == Mode::Kitty || m == Mode::Sixels || m == Mode::Iterm; }

// ---- the setting --------------------------------------------------------------

// The symbols of a mode: half blocks; the set named after "symbols:"; or
// quadrants and half blocks, which the common terminal fonts have. A set
// chafa does not know is reported (nullptr).
ChafaSymbolMap* SymbolMap(Mode mode, const std::string& selectors, std::string* error_text) {
  ChafaSymbolMap* map = chafa_symbol_map_new();
  if (mode == Mode::HalfBlocks) {
    chafa_symbol_map_add_by_tags(map, CHAFA_SYMBOL_TAG_VHALF);
    return map;
  }
  if (!selectors.empty()) {
    GError* error = nullptr;
    if (chafa_symbol_map_apply_selectors(map, selectors.c_str(), &error)) return map;
    if (error_text != nullptr) *error_text = error != nullptr ? error->message : "not a symbol set";
    if (error != nullptr) g_error_free(error);
    chafa_symbol_map_unref(map);
    return nullptr;
  }
  chafa_symbol_map_unref(map);
  return NewQuadrantSymbols();
}

// TERRALOG_TERMINAL under the settings' rule.
TerminalChoice ReadChoice() {
  const std::optional<std::string_view> v = settings::Value("TERRALOG_TERMINAL");
  if (!v) return TerminalChoice{};
  std::optional<TerminalChoice> c = ParseTerminalChoice(*v);
  if (!c) settings::Invalid("TERRALOG_TERMINAL", *v, kTerminalChoices);
  if (!c->symbols.empty()) {
    std::string error;
    ChafaSymbolMap* map = SymbolMap(c->mode, c->symbols, &error);
    if (map == nullptr)
      settings::Invalid("TERRALOG_TERMINAL", *v, std::string(kTerminalChoices) + ", SET a symbol set (" +
                                                   settings::Shown(error) + ")");
    chafa_symbol_map_unref(map);
  }
  return *c;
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

// ---- what the terminal says ------------------------------------------------

// The leave string for the mode: kitty keeps pictures apart from the text,
// so ours (ids 1 and 2) go too.
void SetLeave() {
  std::string& s = g_view.leave;
  s.clear();
  if (g_view.decision.mode == Mode::Kitty) {
    std::string del;
    AppendKittyDelete(del, 1);
    AppendKittyDelete(del, 2);
    if (g_view.decision.passthrough)
      AppendTmuxPassthrough(s, del);
    else
      s += del;
  }
  s += kLeave;
  TermSetLeave(1, s.c_str());
}

// Takes the mode the setting, the environment and the answers so far give;
// a change redraws everything.
void Decide() {
  const TerminalDecision d = DecideTerminal(g_view.choice, g_view.env, g_view.report);
  if (d.lacking != nullptr && g_view.decision.lacking == nullptr) {
    std::fprintf(stderr, "%s: TERRALOG_TERMINAL=%s: this terminal does not show those pictures; symbols are drawn\n",
                 program_invocation_short_name, d.lacking);
  }
  const bool changed = d.mode != g_view.decision.mode || d.passthrough != g_view.decision.passthrough;
  g_view.decision = d;
  if (changed) {
    g_view.cols = 0;  // the next picture redraws the screen
    SetLeave();
  }
}

// An answer, whenever it comes: what it tells counts from then on.
void Learn(const terminput::Event& e) {
  const terminput::Report before = g_view.report;
  if (!terminput::Learn(e, g_view.report)) return;
  const terminput::Report& now = g_view.report;
  if (now.attributes && now.attributes_answers >= AttributeAnswersAwaited(g_view.env)) g_parser.AwaitAnswers(false);
  if (before.kitty != now.kitty || before.sixels != now.sixels || before.kitty_refused != now.kitty_refused ||
      before.attributes != now.attributes || std::strcmp(before.version, now.version) != 0)
    Decide();
  if (before.sixel_width != now.sixel_width || before.sixel_height != now.sixel_height ||
      before.cell_width != now.cell_width || before.cell_height != now.cell_height ||
      before.area_width != now.area_width || before.area_height != now.area_height)
    g_view.cols = 0;
}

void TakeEvent(const terminput::Event& e) {
  if (terminput::KeyOf(e).count != 0) {
    pc::QueueTerminalEvent(e);
  } else {
    Learn(e);
  }
}

// Reads what the terminal has sent, without waiting.
void ReadTerminal() {
  if (g_key_fd < 0) return;
  for (;;) {
    pollfd p{.fd = g_key_fd, .events = POLLIN, .revents = 0};
    if (::poll(&p, 1, 0) <= 0) break;
    unsigned char buf[512];
    const ssize_t n = ::read(g_key_fd, buf, sizeof buf);
    if (n <= 0) break;
    g_last_byte_ms = NowMs();
    terminput::Event e;
    for (ssize_t i = 0; i < n; ++i)
      if (g_parser.Push(buf[i], e)) TakeEvent(e);
  }
  terminput::Event e;
  const long long silent = NowMs() - g_last_byte_ms;
  if (g_parser.Pending() && g_parser.Silence(static_cast<int>(std::min<long long>(silent, 1 << 30)), e)) TakeEvent(e);
}

// Waits for the answers to the queries at the start, at most until
// `deadline_ms`; keys typed meanwhile are kept.
void AwaitAnswers(int fd, long long deadline_ms) {
  const int awaited = AttributeAnswersAwaited(g_view.env);
  while (g_view.report.attributes_answers < awaited) {
    const long long left = deadline_ms - NowMs();
    if (left <= 0) break;
    pollfd p{.fd = fd, .events = POLLIN, .revents = 0};
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    ReadTerminal();
  }
}

// ---- pictures ---------------------------------------------------------------

// The picture's rectangle within w x h pixels: square dots at the largest
// whole factor when the picture fits at all, else its shape scaled down.
Size Fit(const Picture& p, Aspect aspect, bool whole, int w, int h) {
  const bool fits = p.width <= w && p.height <= h;
  return whole && aspect == Aspect::Square && fits ? WholeFit(p, aspect, w, h) : FitShape(p, aspect, w, h);
}

bool AllBlack(const Picture& p) {
  return std::all_of(p.rgb.begin(), p.rgb.end(), [](uint8_t v) { return v == 0; });
}

// A picture sequence as the terminal takes it: inside tmux, passed through.
void AppendPicture(std::string& out, const std::string& sequence) {
  if (g_view.decision.passthrough)
    AppendTmuxPassthrough(out, sequence);
  else
    out += sequence;
}

// Sixels: only the band of whole cell rows that changed, where that is
// smaller than the whole picture, placed at its row. The frame is palette
// indices (g_view.indexed's palette) or else RGB.
void AppendSixelFrame(std::string& out, int top, int left, int w, int h, int ch, bool indexed) {
  const std::vector<uint8_t>& f = g_view.frame;
  const std::vector<uint32_t>& palette = g_view.indexed.palette;
  std::string seq;
  const size_t row_bytes = static_cast<size_t>(w) * (indexed ? 1 : 3);
  auto encode = [&](const uint8_t* rows, int n) {
    if (indexed)
      AppendSixelsIndexed(seq, rows, palette, w, n);
    else
      AppendSixels(seq, rows, w, n);
  };
  auto sent = [&] {
    g_view.sent = f;
    g_view.sent_indexed = indexed;
    if (indexed) g_view.sent_palette = palette;
  };
  if (g_view.sent_w == w && g_view.sent_h == h && g_view.sent.size() == f.size() &&
      g_view.sent_indexed == indexed && (!indexed || g_view.sent_palette == palette)) {
    int first = -1, last = -1;
    for (int y = 0; y < h; ++y)
      if (std::memcmp(f.data() + y * row_bytes, g_view.sent.data() + y * row_bytes, row_bytes) != 0) {
        if (first < 0) first = y;
        last = y;
      }
    if (first < 0) return;
    const int r0 = first / ch, r1 = last / ch + 1;
    if (r1 - r0 < h / ch) {
      encode(f.data() + static_cast<size_t>(r0) * ch * row_bytes, (r1 - r0) * ch);
      AppendCursorTo(out, top + r0, left);
      AppendPicture(out, seq);
      sent();
      return;
    }
  }
  encode(f.data(), h);
  AppendCursorTo(out, top, left);
  AppendPicture(out, seq);
  sent();
  g_view.sent_w = w;
  g_view.sent_h = h;
}

void ShowPixels(const Picture& p, const TerminalScreen& s) {
  std::string& out = g_view.out;
  const int cols = s.cols, cw = s.cw, ch = s.ch;
  if (AllBlack(p)) {  // a blank screen (graphics just begun): cleared in black
    if (g_view.decision.mode == Mode::Kitty) {
      std::string del;
      AppendKittyDelete(del, 1);
      AppendKittyDelete(del, 2);
      AppendPicture(out, del);
    }
    out += "\x1b[48;2;0;0;0m\x1b[2J\x1b[0m";
    g_view.sent.clear();
    g_view.status_drawn = false;
    return;
  }
  const int free_rows = s.rows > 1 ? s.rows - 1 : s.rows;  // the last line is the status line
  int area_w = cols * cw, area_h = free_rows * ch;
  const bool sixels = g_view.decision.mode == Mode::Sixels;
  BoundPictureArea(area_w, area_h, sixels && g_view.report.sixel_limit_known ? g_view.report.sixel_width : 0,
                   sixels && g_view.report.sixel_limit_known ? g_view.report.sixel_height : 0);
  Size t = Fit(p, g_view.aspect, true, area_w, area_h);
  // Whole cells, within the area (a sixel limit is not to be passed by the
  // cell rounding): cells the picture fills only in part are filled black.
  int used_cols = std::min(cols, (t.w + cw - 1) / cw);
  int used_rows = std::min(free_rows, (t.h + ch - 1) / ch);
  if (used_cols * cw > area_w) used_cols = std::max(1, area_w / cw);
  if (used_rows * ch > area_h) used_rows = std::max(1, area_h / ch);
  const int w = used_cols * cw, h = used_rows * ch;
  if (t.w > w || t.h > h) t = Fit(p, g_view.aspect, true, w, h);
  // The picture's own few colours, one byte a dot, where it has at most
  // 256 (black, around it, among them): nothing to choose or quantise,
  // and a third of the bytes to resample and encode.
  IndexedPicture& ip = g_view.indexed;
  int black = -1;
  const bool indexed = IndexPicture(p, ip) && (black = IndexOfColour(ip, 0)) >= 0;
  if (indexed) {
    g_view.frame.assign(static_cast<size_t>(w) * h, static_cast<uint8_t>(black));
    ResampleIndexed(ip, g_view.frame.data(), w, (w - t.w) / 2, (h - t.h) / 2, t.w, t.h);
  } else {
    g_view.frame.assign(static_cast<size_t>(w) * h * 3, 0);
    ResampleFrame(p, g_view.frame.data(), w, (w - t.w) / 2, (h - t.h) / 2, t.w, t.h);
  }
  const int top = (free_rows - used_rows) / 2, left = (cols - used_cols) / 2;
  if (sixels) {
    AppendSixelFrame(out, top, left, w, h, ch, indexed);
    return;
  }
  AppendCursorTo(out, top, left);
  std::string& png = g_view.png;
  png.clear();
  if (indexed ? !AppendLivePngIndexed(png, g_view.frame.data(), ip.palette, w, h)
              : !AppendLivePng(png, g_view.frame.data(), w, h))
    return;
  std::string seq;
  if (g_view.decision.mode == Mode::Iterm) {
    AppendItermPng(seq, png, used_cols, used_rows);
    AppendPicture(out, seq);
    return;
  }
  // Each picture under a new id of two, then the one before it goes.
  const int old = g_view.kitty_id;
  g_view.kitty_id = 3 - old;
  AppendKittyPng(seq, png, g_view.kitty_id, used_cols, used_rows);
  AppendKittyDelete(seq, old);
  AppendPicture(out, seq);
}

// Symbols above the status line, the picture centred in black. Chafa
// matches symbols to 8 x 8 pixels a cell and averages over each part of a
// symbol, which would dim a line one dot wide to nothing; so the picture is
// resampled here to the grid of the symbols' own parts (2 x 2 a cell for
// quadrants, 1 x 2 for half blocks, 2 x 4 for braille, 2 x 3 for
// sextants), keeping thin lines, and each part is filled; dots of a
// dotted line closer than a part light every other part, so the line
// stays dotted instead of becoming a solid one. At most
// kMaxSymbolCols x kMaxSymbolRows cells are drawn.
void ShowSymbols(const Picture& p, const TerminalScreen& s) {
  const int free_rows = s.rows > 1 ? s.rows - 1 : s.rows;
  const int cols = std::min(s.cols, kMaxSymbolCols), rows = std::min(free_rows, kMaxSymbolRows);
  const int left = (s.cols - cols) / 2, top = (free_rows - rows) / 2;
  const int cw = s.cw, ch = s.ch;
  const Size t = Fit(p, g_view.aspect, false, cols * cw, rows * ch);
  const int gx = g_view.parts_x, gy = g_view.parts_y;
  const int gw = cols * gx, gh = rows * gy;
  const int sw = std::clamp(static_cast<int>((static_cast<long long>(t.w) * gx + cw / 2) / cw), 1, gw);
  const int sh = std::clamp(static_cast<int>((static_cast<long long>(t.h) * gy + ch / 2) / ch), 1, gh);
  std::vector<uint8_t>& parts = g_view.parts;
  parts.assign(static_cast<size_t>(gw) * gh * 3, 0);
  ResampleFrame(p, parts.data(), gw, (gw - sw) / 2, (gh - sh) / 2, sw, sh);
  SeparateDots(p.rgb.data(), p.width, p.height, PictureBackground(p), parts.data(), gw, (gw - sw) / 2, (gh - sh) / 2, sw, sh);
  std::vector<std::string> lines;
  g_symbols.EncodeParts(parts.data(), gx, gy, cols, rows, lines);
  // Only lines that differ from what the terminal shows are sent.
  g_view.lines.resize(static_cast<size_t>(rows));
  for (int r = 0; r < rows && r < static_cast<int>(lines.size()); ++r) {
    std::string& last = g_view.lines[static_cast<size_t>(r)];
    if (last != lines[static_cast<size_t>(r)]) {
      last = std::move(lines[static_cast<size_t>(r)]);
      AppendCursorTo(g_view.out, top + r, left);
      g_view.out += last;
    }
  }
}

// The status line: the last line of the screen, plain text.
void AppendStatus(std::string& out, int cols, int rows) {
  if (rows < 2) return;
  AppendCursorTo(out, rows - 1, 0);
  out += "\x1b[0m\x1b[2K";
  const std::string text = settings::Shown(g_view.status);
  out.append(text, 0, std::min(text.size(), static_cast<size_t>(std::max(cols - 1, 0))));
  g_view.status_drawn = true;
}

bool SamePicture(const Picture& a, const Picture& b) {
  return a.width == b.width && a.height == b.height && a.rgb == b.rgb;
}

// A live view's readout on the status line; the usual text without one.
void TerminalReadout(std::string_view text);

}  // namespace

void SetTerminalStatus(std::string_view text) {
  if (g_view.status == text) return;
  g_view.status = text;
  g_view.status_drawn = false;
}

namespace {

bool TerminalAvailable() {
  const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

static std::string g_failure;  // why the last TerminalOpen failed
static const char* TerminalFailure() { return g_failure.c_str(); }

bool TerminalOpen() {
  // A bad setting is reported here, on the main screen.
  const TerminalChoice choice = ReadChoice();
  const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    g_failure = "no controlling terminal";
    return false;
  }
  if (!LoadLibrary(Library::kChafa, &g_failure) || !LoadLibrary(Library::kSixel, &g_failure)) {
    ::close(fd);
    return false;
  }
  if (!TermRaw(1, fd, kLeave)) {
    g_failure = std::string("cannot set the terminal's modes: ") + std::strerror(errno);
    ::close(fd);
    return false;
  }
  ResetView();
  g_view.fd = fd;
  g_view.choice = choice;
  g_view.env = ReadTerminalEnvironment();
  g_view.reads_keys = !SameTerminal(fd, ::fileno(stdin));
  g_key_fd = fd;  // the answers to the queries are read here in any case
  g_parser.Reset();
  std::fflush(stdout);  // what the dialogue wrote stays on the main screen

  // The queries draw nothing: asked on the main screen, so that a mode the
  // terminal lacks is reported there.
  winsize ws{};
  const bool pixels_known = ::ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_xpixel > 0 && ws.ws_ypixel > 0;
  g_view.decision = DecideTerminal(choice, g_view.env, g_view.report);
  g_view.decision.lacking = nullptr;
  const std::string query = TerminalQueries(choice, g_view.env, pixels_known);
  if (!query.empty()) {
    g_parser.AwaitAnswers(true);
    WriteAll(fd, query.data(), query.size());
    AwaitAnswers(fd, NowMs() + kQueryWaitMs);
  }
  Decide();
  SetLeave();
  WriteAll(fd, kEnter, sizeof kEnter - 1);
  // A terminal stdin is read by the console, which goes on where this
  // parser stopped (an answer may be cut in two) and hands answers on.
  pc::SetTerminalAnswerSink(Learn);
  if (!g_view.reads_keys) {
    pc::ContinueTerminalInput(g_parser);
    g_key_fd = -1;
  }

  const char* colorterm = std::getenv("COLORTERM");
  const char* term_env = std::getenv("TERM");
  const std::string term = term_env != nullptr ? term_env : "";
  if (colorterm != nullptr && (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0))
    g_view.colours = CHAFA_CANVAS_MODE_TRUECOLOR;
  else if (term.find("256color") != std::string::npos || term == "xterm-kitty")
    g_view.colours = CHAFA_CANVAS_MODE_INDEXED_240;
  else
    g_view.colours = CHAFA_CANVAS_MODE_INDEXED_16;
  const Mode symbol_mode = choice.mode == Mode::HalfBlocks ? Mode::HalfBlocks : Mode::Symbols;
  g_symbols.Configure(SymbolMap(symbol_mode, choice.symbols, nullptr), g_view.colours);
  SymbolParts(symbol_mode, choice.symbols, g_view.parts_x, g_view.parts_y);
  TermHoldStderr();  // reports made meanwhile appear on the main screen
  return true;
}

void TerminalClose() {
  if (g_view.fd < 0) return;
  std::fflush(stdout);
  pc::SetTerminalAnswerSink(nullptr);
  TermRestore(1);  // leaves the alternate screen, then the modes
  TermReleaseStderr();
  ::close(g_view.fd);
  g_symbols.Configure(nullptr, CHAFA_CANVAS_MODE_TRUECOLOR);
  ResetView();
  g_key_fd = -1;
}

int TerminalKeyFd() { return g_key_fd; }

// What the program writes to a stdout that is this terminal (the Z-100
// console's escape sequences) lands on the picture: the next refresh
// clears the screen and sends all of it again.
void TerminalConsoleWritten() {
  if (g_view.fd >= 0 && SameTerminal(g_view.fd, ::fileno(stdout))) g_view.cols = 0;
}

void TerminalPollKeys() { ReadTerminal(); }

void TerminalShow(const Picture& p) {
  if (g_view.fd < 0 || p.width <= 0 || p.height <= 0) return;
  winsize ws{};
  long long raw_cols = 0, raw_rows = 0, width_px = 0, height_px = 0;
  if (::ioctl(g_view.fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    raw_cols = ws.ws_col;
    raw_rows = ws.ws_row;
    width_px = ws.ws_xpixel;
    height_px = ws.ws_ypixel;
  }
  const TerminalScreen screen = BoundTerminalScreen(raw_cols, raw_rows, width_px, height_px, g_view.report);
  const Aspect aspect = AspectSetting();
  const bool same_screen = screen.cols == g_view.cols && screen.rows == g_view.rows &&
                           width_px == g_view.width_px && height_px == g_view.height_px && aspect == g_view.aspect;
  if (same_screen && g_view.drawn && g_view.status_drawn && SamePicture(p, g_view.last)) return;
  std::string& out = g_view.out;
  out.clear();
  const bool sync = g_view.report.sync && !g_view.decision.passthrough;
  if (sync) out += kSyncBegin;
  const size_t start = out.size();
  if (!same_screen) {
    g_view.cols = screen.cols;
    g_view.rows = screen.rows;
    g_view.width_px = static_cast<int>(width_px);
    g_view.height_px = static_cast<int>(height_px);
    g_view.aspect = aspect;
    g_view.lines.clear();
    g_view.sent.clear();
    g_view.status_drawn = false;
    out += "\x1b[0m\x1b[2J";
  }
  if (!same_screen || !g_view.drawn || !SamePicture(p, g_view.last)) {
    if (PixelMode(g_view.decision.mode))
      ShowPixels(p, screen);
    else
      ShowSymbols(p, screen);
    g_view.last.width = p.width;
    g_view.last.height = p.height;
    g_view.last.rgb = p.rgb;
    g_view.drawn = true;
  }
  // The status line on the terminal's own last line, however many there
  // are beyond those drawn.
  if (!g_view.status_drawn)
    AppendStatus(out, screen.cols, raw_rows > 0 ? static_cast<int>(std::min<long long>(raw_rows, 65535)) : screen.rows);
  if (out.size() == start) return;
  if (sync) out += kSyncEnd;
  WriteAll(g_view.fd, out.data(), out.size());
}

}  // namespace

namespace {
void TerminalReadout(std::string_view text) { SetTerminalStatus(text.empty() ? kDefaultStatus : text); }
}  // namespace

const ViewOps kTerminalView = {
    .name = "terminal",
    .can_try = TerminalAvailable,
    .open = TerminalOpen,
    .close = TerminalClose,
    .show = TerminalShow,
    .poll_keys = TerminalPollKeys,
    .key_fd = TerminalKeyFd,
    .console_written = TerminalConsoleWritten,
    .failure = TerminalFailure,
    .readout = TerminalReadout,
};

}  // namespace view
