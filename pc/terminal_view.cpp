// The terminal view: the monitor's picture on the controlling terminal
// (/dev/tty, so it works when stdin is a pipe), on the alternate screen, in
// half-block characters (upper half the foreground colour, lower half the
// background), in 24-bit colour when COLORTERM says the terminal has it and
// in the 256-colour palette otherwise. Scaled to fit the terminal in the
// 4:3 shape of the screen, a character cell counted as two square dots
// high; only cells that changed are sent. The terminal is read raw for
// keys unless stdin is that terminal (then the console reads it).
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pc/internal.h"
#include "pc/pc.h"

namespace pc {
namespace {

// Enter: alternate screen, cursor hidden, no autowrap, cleared.
constexpr char kEnter[] = "\x1b[?1049h\x1b[?25l\x1b[?7l\x1b[0m\x1b[2J";
constexpr char kLeave[] = "\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";
constexpr char kHalfBlock[] = "\xE2\x96\x80";  // U+2580 upper half block

struct View {
  int fd = -1;
  bool reads_keys = false;
  bool truecolor = false;
  int cols = 0, rows = 0;          // terminal size last drawn for
  int pic_width = 0, pic_height = 0;
  std::vector<uint32_t> cells;     // per cell: top and bottom colour, last sent
  std::string out;
};
View g_view;

constexpr uint32_t kUnsent = 0xFFFFFFFFu;

void WriteAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    p += w;
    n -= static_cast<size_t>(w);
  }
}

uint32_t RgbOf(const uint8_t* p) { return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2]; }

// Nearest colour of the 256-colour palette: the 6 x 6 x 6 cube or the grey ramp.
int Palette256(uint32_t rgb) {
  static constexpr int kLevel[6] = {0, 95, 135, 175, 215, 255};
  const int c[3] = {int(rgb >> 16), int((rgb >> 8) & 0xFF), int(rgb & 0xFF)};
  int idx[3], dist = 0;
  for (int i = 0; i < 3; ++i) {
    int best = 0;
    for (int l = 1; l < 6; ++l)
      if (std::abs(kLevel[l] - c[i]) < std::abs(kLevel[best] - c[i])) best = l;
    idx[i] = best;
    dist += (kLevel[best] - c[i]) * (kLevel[best] - c[i]);
  }
  const int grey_level = (c[0] + c[1] + c[2]) / 3;
  const int g = grey_level < 8 ? 0 : grey_level > 238 ? 23 : (grey_level - 8 + 5) / 10;
  const int gv = 8 + 10 * std::min(g, 23);
  int gdist = 0;
  for (int i = 0; i < 3; ++i) gdist += (gv - c[i]) * (gv - c[i]);
  if (gdist < dist) return 232 + std::min(g, 23);
  return 16 + 36 * idx[0] + 6 * idx[1] + idx[2];
}

void AppendColour(std::string& out, bool foreground, uint32_t rgb) {
  char buf[32];
  if (g_view.truecolor)
    std::snprintf(buf, sizeof buf, "\x1b[%d;2;%u;%u;%um", foreground ? 38 : 48, rgb >> 16,
                  (rgb >> 8) & 0xFF, rgb & 0xFF);
  else
    std::snprintf(buf, sizeof buf, "\x1b[%d;5;%dm", foreground ? 38 : 48, Palette256(rgb));
  out += buf;
}

// The colour of the dots that an output dot covers: the first that is not
// the picture's background, so that lines one dot wide stay visible.
uint32_t Sample(const Picture& p, int x0, int x1, int y0, int y1, uint32_t background) {
  uint32_t first = RgbOf(p.rgb.data() + (static_cast<size_t>(y0) * p.width + x0) * 3);
  for (int y = y0; y < y1; ++y) {
    const uint8_t* q = p.rgb.data() + (static_cast<size_t>(y) * p.width + x0) * 3;
    for (int x = x0; x < x1; ++x, q += 3) {
      const uint32_t c = RgbOf(q);
      if (c != background) return c;
    }
  }
  return first;
}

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

int g_key_fd = -1;
int NextTtyByte(int timeout_ms) {
  pollfd p{.fd = g_key_fd, .events = POLLIN, .revents = 0};
  if (::poll(&p, 1, timeout_ms) <= 0) return -1;
  unsigned char b;
  return ::read(g_key_fd, &b, 1) == 1 ? b : -1;
}

// True when fd is the controlling terminal that `tty` (opened as /dev/tty)
// reaches. Device numbers do not tell: /dev/tty has its own. A terminal
// other than the controlling one has no session to report.
bool SameTerminal(int tty, int fd) {
  if (!::isatty(fd)) return false;
  const pid_t session = ::tcgetsid(tty);
  return session >= 0 && ::tcgetsid(fd) == session;
}

}  // namespace

bool TerminalAvailable() {
  const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

bool TerminalOpen() {
  const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  if (!TermRaw(1, fd, kLeave)) {
    ::close(fd);
    return false;
  }
  g_view = View{};
  g_view.fd = fd;
  g_view.reads_keys = !SameTerminal(fd, ::fileno(stdin));
  g_key_fd = g_view.reads_keys ? fd : -1;
  const char* ct = std::getenv("COLORTERM");
  g_view.truecolor = ct != nullptr && (std::strcmp(ct, "truecolor") == 0 || std::strcmp(ct, "24bit") == 0);
  std::fflush(stdout);  // what the dialogue wrote stays on the main screen
  WriteAll(fd, kEnter, sizeof kEnter - 1);
  TermHoldStderr();     // reports made meanwhile appear on the main screen
  return true;
}

void TerminalClose() {
  if (g_view.fd < 0) return;
  std::fflush(stdout);
  TermRestore(1);  // leaves the alternate screen, then the modes
  TermReleaseStderr();
  ::close(g_view.fd);
  g_view = View{};
  g_key_fd = -1;
}

int TerminalKeyFd() { return g_key_fd; }

// What the program writes to a stdout that is this terminal (the Z-100
// console's escape sequences) lands on the picture: the next refresh
// clears the screen and sends every cell again.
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
  int cols = 80, rows = 24;
  if (::ioctl(g_view.fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    cols = ws.ws_col;
    rows = ws.ws_row;
  }
  std::string& out = g_view.out;
  out.clear();
  if (cols != g_view.cols || rows != g_view.rows || p.width != g_view.pic_width ||
      p.height != g_view.pic_height) {
    g_view.cols = cols;
    g_view.rows = rows;
    g_view.pic_width = p.width;
    g_view.pic_height = p.height;
    g_view.cells.assign(static_cast<size_t>(cols) * rows * 2, kUnsent);
    out += "\x1b[0m\x1b[2J";
  }
  // Output dots: square, 4:3, at most cols wide and 2 x rows high.
  int w = cols, h = (cols * 3 + 2) / 4;
  if (h > rows * 2) {
    h = rows * 2;
    w = (h * 4 + 1) / 3;
  }
  if (w < 1 || h < 1) return;
  const int left = (cols - w) / 2;
  const int top = (rows - (h + 1) / 2) / 2;
  const uint32_t background = Background(p);
  bool styled = false;
  uint32_t fg = kUnsent, bg = kUnsent;
  for (int r = 0; r < (h + 1) / 2; ++r) {
    int at_col = -1;  // where the cursor is on this line, -1 unknown
    for (int c = 0; c < w; ++c) {
      uint32_t colour[2];
      for (int half = 0; half < 2; ++half) {
        const int oy = r * 2 + half;
        if (oy >= h) {
          colour[half] = 0;
          continue;
        }
        const int x0 = c * p.width / w, x1 = std::max(x0 + 1, (c + 1) * p.width / w);
        const int y0 = oy * p.height / h, y1 = std::max(y0 + 1, (oy + 1) * p.height / h);
        colour[half] = Sample(p, x0, x1, y0, y1, background);
      }
      uint32_t* cell = &g_view.cells[(static_cast<size_t>(top + r) * cols + left + c) * 2];
      if (cell[0] == colour[0] && cell[1] == colour[1]) continue;
      cell[0] = colour[0];
      cell[1] = colour[1];
      if (at_col != c) {
        char buf[24];
        std::snprintf(buf, sizeof buf, "\x1b[%d;%dH", top + r + 1, left + c + 1);
        out += buf;
      }
      if (colour[0] != fg) AppendColour(out, true, fg = colour[0]);
      if (colour[1] != bg) AppendColour(out, false, bg = colour[1]);
      out += kHalfBlock;
      styled = true;
      at_col = c + 1;
    }
    if (styled) {  // each line ends with the colours reset
      out += "\x1b[0m";
      styled = false;
      fg = bg = kUnsent;
    }
  }
  if (!out.empty()) WriteAll(g_view.fd, out.data(), out.size());
}

}  // namespace pc
