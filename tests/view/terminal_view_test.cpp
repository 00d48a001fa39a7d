// The terminal view under a pseudo-terminal that is the program's
// controlling terminal while its stdin is a file at its end: the picture
// in each mode (sixels decoded by libsixel's own sixel2png, the PNG that
// kitty and iTerm2 are sent decoded, symbols read back into a screen), the
// choice of mode from the environment and from the terminal's answers, a
// terminal that never answers, the user's keys, and the terminal given
// back exactly after a normal end, the break key and an exit in graphics,
// with what was reported meanwhile on standard error shown after it.
#include <gtest/gtest.h>
#include <png.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdio_ext.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "pc/pc.h"
#include "terminput/terminput.h"
#include "view/internal.h"
#include "view/terminal_choice.h"
#include "view/terminal_encoders.h"
#include "tests/common/png_file.h"

namespace {

using Clock = std::chrono::steady_clock;

enum class Body {
  ReadUntilReturn,
  ReadForever,
  ExitInGraphics,
  ConsoleTextThenRead,
  StdinIsTheTerminal,  // read until RETURN with stdin on the terminal too
  ChangeTheBottomOnAKey,  // each key but RETURN changes the picture's last rows, shown at once
};

// The 320-dot screen in palette 1 on a blue background, every dot one of
// the four colours in a pattern that shows any dot out of place; no dot is
// black, so the picture's bounds are plain in what the view sends.
void DrawPattern() {
  pc::Out(pc::kColourSelect, 0x21);
  pc::Out(pc::kModeControl, 0x0A);
  for (uint16_t off = 0; off < 0x4000; ++off)
    pc::Poke(0xB800, off, static_cast<uint8_t>((off * 7) ^ (off >> 5) ^ 0x1B));
}

pc::Picture PatternPicture() {
  pc::Reset();
  DrawPattern();
  pc::Picture p;
  pc::MonitorPicture(p);
  pc::Reset();
  return p;
}

[[noreturn]] void Child(Body body) {
  pc::Reset();
  DrawPattern();
  pc::EnteringGraphics();
  if (body == Body::ExitInGraphics) {
    // An error report made on the picture's screen is seen once it is gone.
    std::fputs("boxmap: cannot open the map data file\n", stderr);
    std::exit(1);
  }
  if (body == Body::ConsoleTextThenRead) pc::DosWriteString("\x1bx5$");  // the Z-100's "hide the cursor"
  // The console reads that terminal then; the view does not read it as well.
  if (body == Body::StdinIsTheTerminal && view::PresenterKeyFd() >= 0) std::exit(7);
  std::string keys;
  for (;;) {
    const int k = pc::DosReadKey();
    keys += ' ';
    keys += std::to_string(k);
    if (body == Body::ChangeTheBottomOnAKey && k != 13) {
      for (uint16_t off = 0x1EF0; off < 0x1EF8; ++off) pc::Poke(0xB800, off, static_cast<uint8_t>(k));
      view::PresenterRefresh();
    }
    if (k == 13 && body != Body::ReadForever) break;
  }
  pc::LeavingGraphics();
  std::printf("KEYS%s\n", keys.c_str());
  std::fflush(stdout);
  ::_exit(0);
}

size_t Count(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + what.size())) ++n;
  return n;
}

struct Terminal {
  unsigned short cols = 40, rows = 15;
  unsigned short width_px = 0, height_px = 0;  // TIOCGWINSZ's pixel fields
  std::vector<std::pair<const char*, const char*>> env;
  const char* answer = nullptr;  // written when the device attributes are asked for
  size_t clears = 2;             // keys are typed after this many screens cleared and a picture
  int answer_after_ms = 0;       // how long the terminal takes to answer
  unsigned short resize_cols = 0, resize_rows = 0;  // the size it takes after the first picture
};

struct TerminalRun {
  std::string all;     // everything written to the terminal (the queries come first)
  std::string output;  // from the alternate screen's entry on
  int status = 0;
  termios before{}, after{};
  double query_to_picture_s = -1;  // from the device-attributes query to a whole picture
};

// True once `clears` screens have been cleared (the alternate screen's
// entry, the first picture, each redraw) and a whole picture followed.
bool WholePicture(const std::string& out, unsigned short rows, size_t clears) {
  if (Count(out, "\x1b[2J") < clears) return false;
  const size_t enter = out.rfind("\x1b[2J");
  const size_t sixel = out.find("\x1bP", enter);
  if (sixel != std::string::npos) return out.find("\x1b\\", sixel) != std::string::npos;
  const size_t kitty = out.find("\x1b_Ga=T,", enter);
  if (kitty != std::string::npos) {  // up to its last chunk's end
    const size_t last = out.find("m=0;", kitty);
    return last != std::string::npos && out.find("\x1b\\", last) != std::string::npos;
  }
  const size_t iterm = out.find("\x1b]1337;", enter);
  if (iterm != std::string::npos) return out.find('\a', iterm) != std::string::npos;
  const size_t last = out.find("\x1b[" + std::to_string(rows) + ";1H", enter);
  return last != std::string::npos && out.find("\x1b[0m", last + 4) != std::string::npos;
}

// Runs Child(body) on a new terminal; once a whole picture has appeared,
// types `keys` on it.
TerminalRun RunOnTerminal(const Terminal& t, Body body, const std::string& keys) {
  TerminalRun run;
  int master = -1, slave = -1;
  winsize ws{};
  ws.ws_col = t.cols;
  ws.ws_row = t.rows;
  ws.ws_xpixel = t.width_px;
  ws.ws_ypixel = t.height_px;
  EXPECT_EQ(::openpty(&master, &slave, nullptr, nullptr, &ws), 0);
  ::tcgetattr(slave, &run.before);
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(master);
    ::setsid();
    ::ioctl(slave, TIOCSCTTY, 0);
    int ended_input[2];  // stdin at its end: a pipe whose writer is gone
    if (::pipe(ended_input) != 0) ::_exit(90);
    ::close(ended_input[1]);
    ::dup2(body == Body::StdinIsTheTerminal ? slave : ended_input[0], 0);
    ::dup2(slave, 1);
    ::dup2(slave, 2);
    __fpurge(stdin);
    std::clearerr(stdin);
    for (const char* v : {"TERM", "COLORTERM", "TERM_PROGRAM", "LC_TERMINAL", "KITTY_WINDOW_ID", "TMUX", "STY",
                          "TERRALOG_TERMINAL", "TERRALOG_ASPECT"})
      ::unsetenv(v);
    ::setenv("TERRALOG_SCREEN", "terminal", 1);
    for (const auto& [name, value] : t.env) ::setenv(name, value, 1);
    Child(body);
  }
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  Clock::time_point queried{};
  bool asked = false, answered = false, resized = false, typed = keys.empty(), whole = false, ended = false;
  std::string all;
  while (Clock::now() < deadline) {
    pollfd p{.fd = master, .events = POLLIN, .revents = 0};
    ssize_t n = 0;
    if (::poll(&p, 1, 20) > 0) {
      char buf[65536];
      n = ::read(master, buf, sizeof buf);
      if (n > 0) all.append(buf, static_cast<size_t>(n));
    }
    if (!asked && all.find("\x1b[c") != std::string::npos) {
      asked = true;
      queried = Clock::now();
    }
    if (asked && t.answer != nullptr && !answered &&
        Clock::now() >= queried + std::chrono::milliseconds(t.answer_after_ms)) {
      EXPECT_EQ(::write(master, t.answer, std::strlen(t.answer)), ssize_t(std::strlen(t.answer)));
      answered = true;
    }
    if (t.resize_cols > 0 && !resized && WholePicture(all, t.rows, 2)) {
      winsize bigger{};
      bigger.ws_col = t.resize_cols;
      bigger.ws_row = t.resize_rows;
      ::ioctl(master, TIOCSWINSZ, &bigger);
      resized = true;
    }
    if (!whole && WholePicture(all, t.resize_cols > 0 ? t.resize_rows : t.rows, t.clears)) {
      whole = true;
      if (asked) run.query_to_picture_s = std::chrono::duration<double>(Clock::now() - queried).count();
    }
    if (n > 0) continue;
    if (ended) break;  // drained after the end
    if (!typed && whole && (answered || t.answer == nullptr || !asked)) {
      EXPECT_EQ(::write(master, keys.data(), keys.size()), ssize_t(keys.size()));
      typed = true;
    }
    if (::waitpid(child, &run.status, WNOHANG) == child) ended = true;
  }
  if (!ended) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &run.status, 0);
    ADD_FAILURE() << "the program did not end; output so far:\n" << all;
  }
  ::tcgetattr(slave, &run.after);
  ::close(master);
  ::close(slave);
  const size_t enter = all.find("\x1b[?1049h");
  run.output = enter == std::string::npos ? "" : all.substr(enter);
  run.all = std::move(all);
  return run;
}

void ExpectModesGivenBack(const TerminalRun& run) {
  EXPECT_EQ(run.after.c_lflag, run.before.c_lflag);
  EXPECT_EQ(run.after.c_iflag, run.before.c_iflag);
  EXPECT_EQ(run.after.c_oflag, run.before.c_oflag);
  EXPECT_EQ(run.after.c_cflag, run.before.c_cflag);
  EXPECT_EQ(0, std::memcmp(run.after.c_cc, run.before.c_cc, sizeof run.before.c_cc));
}

// ---- decoding what the view sent ---------------------------------------------

using testing_support::PngPicture;

// The last sixel picture sent, decoded by sixel2png.
PngPicture DecodeSixels(const std::string& out) {
  const size_t start = out.rfind("\x1bP");
  const size_t end = out.find("\x1b\\", start == std::string::npos ? 0 : start);
  if (start == std::string::npos || end == std::string::npos) return {};
  const auto dir = std::filesystem::temp_directory_path() / ("terminal-view-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string six = (dir / "picture.six").string(), png = (dir / "picture.png").string();
  if (FILE* f = std::fopen(six.c_str(), "wb")) {
    std::fwrite(out.data() + start, 1, end + 2 - start, f);
    std::fclose(f);
  }
  const std::string command = "sixel2png -i '" + six + "' -o '" + png + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  PngPicture rgb = testing_support::ReadPng(png);
  EXPECT_TRUE(rgb.ok) << rgb.error;
  std::filesystem::remove_all(dir);
  return rgb;
}

// Decodes base64 onto the end of `out`; false unless it is whole padded
// base64 and nothing else.
bool Base64(const std::string& s, std::string& out) {
  uint32_t acc = 0;
  int bits = 0;
  size_t pad = 0;
  for (const char c : s) {
    int v;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
    else if (c >= '0' && c <= '9') v = c - '0' + 52;
    else if (c == '+') v = 62;
    else if (c == '/') v = 63;
    else if (c == '=') {
      ++pad;
      continue;
    } else
      return false;
    if (pad > 0) return false;  // digits after the padding
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>(acc >> bits));
    }
  }
  return s.size() % 4 == 0 && pad <= 2;
}

// A picture sent in a protocol that carries a PNG: the cells it covers,
// the PNG decoded, and where its sequence ends in the output.
struct PngSent {
  int cols = 0, rows = 0;
  PngPicture png;
  size_t end = std::string::npos;
};

// The kitty picture beginning at `start` ("\x1b_Ga=T,"): its keys from the
// first chunk, its PNG payload gathered chunk by chunk up to the one
// marked m=0. Each chunk is whole base64 of at most 4096 characters, and
// every chunk but the last a multiple of 4 long, as the protocol asks.
PngSent ReadKitty(const std::string& out, size_t start) {
  PngSent sent;
  std::string png;
  for (size_t at = start + 3;;) {  // after "\x1b_G"
    const size_t end = out.find("\x1b\\", at);
    if (end == std::string::npos) {
      ADD_FAILURE() << "a kitty chunk not ended";
      return {};
    }
    const size_t semi = out.find(';', at);
    if (semi == std::string::npos || semi > end) {
      ADD_FAILURE() << "a kitty chunk without a payload";
      return {};
    }
    int more = -1;
    for (size_t k = at; k < semi;) {
      const size_t comma = std::min(out.find(',', k), semi);
      const std::string key = out.substr(k, comma - k);
      const int value = std::atoi(key.c_str() + std::min(key.size(), size_t{2}));
      if (key.rfind("m=", 0) == 0) more = value;
      if (at == start + 3) {
        if (key.rfind("f=", 0) == 0) {
          EXPECT_EQ(value, 100) << "not a PNG";
        }
        if (key.rfind("c=", 0) == 0) sent.cols = value;
        if (key.rfind("r=", 0) == 0) sent.rows = value;
      }
      k = comma + 1;
    }
    const std::string payload = out.substr(semi + 1, end - semi - 1);
    EXPECT_LE(payload.size(), 4096u);
    EXPECT_TRUE(Base64(payload, png)) << "a kitty chunk is not whole base64";
    if (more != 1) {
      EXPECT_EQ(more, 0);
      sent.end = end + 2;
      break;
    }
    if (out.compare(end + 2, 3, "\x1b_G") != 0) {
      ADD_FAILURE() << "a kitty picture broken off";
      return {};
    }
    at = end + 5;
  }
  sent.png = testing_support::ReadPngBytes(png, "the kitty payload");
  EXPECT_TRUE(sent.png.ok) << sent.png.error;
  return sent;
}

// The last kitty picture sent.
PngSent DecodeKitty(const std::string& out) {
  const size_t start = out.rfind("\x1b_Ga=T,");
  if (start == std::string::npos) return {};
  return ReadKitty(out, start);
}

// The last iTerm2 inline picture sent: "\x1b]1337;File=" its arguments
// (its size in bytes and in cells), ':', the file in base64, BEL.
PngSent DecodeIterm(const std::string& out) {
  PngSent sent;
  const size_t start = out.rfind("\x1b]1337;File=");
  const size_t colon = out.find(':', start == std::string::npos ? 0 : start);
  const size_t end = out.find('\a', colon == std::string::npos ? 0 : colon);
  if (start == std::string::npos || colon == std::string::npos || end == std::string::npos) return sent;
  std::string args(1, ';');
  args.append(out, start + 12, colon - start - 12);
  args += ';';
  auto arg = [&](std::string name) {
    name.insert(0, 1, ';');
    name += '=';
    const size_t at = args.find(name);
    return at == std::string::npos ? -1 : std::atoi(args.c_str() + at + name.size());
  };
  EXPECT_EQ(arg("inline"), 1);
  EXPECT_EQ(arg("preserveAspectRatio"), 0);
  sent.cols = arg("width");
  sent.rows = arg("height");
  std::string png;
  EXPECT_TRUE(Base64(out.substr(colon + 1, end - colon - 1), png)) << "not base64";
  EXPECT_EQ(arg("size"), static_cast<int>(png.size()));
  sent.png = testing_support::ReadPngBytes(png, "the iTerm2 file");
  EXPECT_TRUE(sent.png.ok) << sent.png.error;
  sent.end = end + 1;
  return sent;
}

// Expects `got` to hold the picture scaled by `factor` on black, every
// pixel the colour of its dot to within `tolerance` in each channel.
void ExpectScaledPicture(const PngPicture& got, const pc::Picture& want, int factor, int tolerance) {
  ASSERT_GT(got.width, 0);
  auto channel = [](uint32_t rgb, int c) { return static_cast<int>((rgb >> (16 - 8 * c)) & 0xFF); };
  int left = got.width, top = got.height, right = -1, bottom = -1;
  for (int y = 0; y < got.height; ++y)
    for (int x = 0; x < got.width; ++x) {
      const uint32_t q = got.At(x, y);
      if (channel(q, 0) + channel(q, 1) + channel(q, 2) <= 3 * tolerance) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  ASSERT_EQ(right - left + 1, want.width * factor);
  ASSERT_EQ(bottom - top + 1, want.height * factor);
  int wrong = 0;
  for (int y = 0; y < want.height * factor; ++y)
    for (int x = 0; x < want.width * factor; ++x) {
      const uint32_t q = got.At(left + x, top + y);
      const uint8_t* e = &want.rgb[(static_cast<size_t>(y / factor) * want.width + x / factor) * 3];
      for (int c = 0; c < 3; ++c)
        if (std::abs(channel(q, c) - e[c]) > tolerance && ++wrong <= 5)
          ADD_FAILURE() << "pixel " << x << "," << y << " channel " << c << ": " << channel(q, c) << " for "
                        << int(e[c]);
    }
  EXPECT_EQ(wrong, 0);
}

// ---- the pixel protocols -------------------------------------------------------

TEST(TerminalView, EachPictureProtocolCarriesThePictureScaledByAWholeFactorDotForDot) {
  const pc::Picture want = PatternPicture();
  enum class Protocol { Sixels, Kitty, Iterm };
  struct Case {
    const char* name;
    Terminal terminal;
    Protocol protocol;
    int factor;
  } const cases[] = {
      // 100 x 30 cells of 10 x 20 pixels, 29 lines free: 1000 x 580, twice 320 x 200.
      {"sixels, cell size from TIOCGWINSZ", {100, 30, 1000, 600, {{"TERRALOG_TERMINAL", "sixels"}}, nullptr},
       Protocol::Sixels, 2},
      // The cell size asked for: 9 x 18; 120 x 40 cells hold 1080 x 702: three times.
      {"sixels chosen and the cell size told by the terminal",
       {120, 40, 0, 0, {}, "\x1b[6;18;9t\x1b[?62;4;22c"}, Protocol::Sixels, 3},
      {"kitty, one pixel a dot", {40, 15, 400, 300, {{"TERRALOG_TERMINAL", "kitty"}}, nullptr}, Protocol::Kitty, 1},
      {"kitty found by its window variable", {160, 50, 1600, 1000, {{"KITTY_WINDOW_ID", "3"}}, nullptr},
       Protocol::Kitty, 4},
      {"iterm, twice", {100, 30, 1000, 600, {{"TERRALOG_TERMINAL", "iterm"}}, nullptr}, Protocol::Iterm, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TerminalRun run = RunOnTerminal(c.terminal, Body::ReadUntilReturn, "\r");
    ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.status;
    if (c.protocol == Protocol::Sixels) {
      // Sixel colours are whole percentages: within 2 of 255 steps.
      ExpectScaledPicture(DecodeSixels(run.output), want, c.factor, 2);
      EXPECT_EQ(run.output.find("\x1b_Ga=T"), std::string::npos);
    } else {
      const PngSent got = c.protocol == Protocol::Kitty ? DecodeKitty(run.output) : DecodeIterm(run.output);
      ExpectScaledPicture(got.png, want, c.factor, 0);
      EXPECT_EQ(got.png.colour_type & PNG_COLOR_MASK_ALPHA, 0);  // every pixel opaque
      // Over whole cells, within the screen above its last line.
      EXPECT_EQ(got.png.width, got.cols * c.terminal.width_px / c.terminal.cols);
      EXPECT_EQ(got.png.height, got.rows * c.terminal.height_px / c.terminal.rows);
      EXPECT_LT(got.rows, c.terminal.rows);
      // Ended: our kitty pictures are deleted with the alternate screen.
      if (c.protocol == Protocol::Kitty) {
        EXPECT_NE(run.output.find("\x1b_Ga=d,d=I,i=1,q=2\x1b\\", got.end), std::string::npos);
      }
    }
    ExpectModesGivenBack(run);
  }
}

TEST(TerminalView, MonitorAspectStretchesThePictureTo4By3) {
  const TerminalRun run = RunOnTerminal(
      {100, 30, 1000, 600, {{"TERRALOG_TERMINAL", "kitty"}, {"TERRALOG_ASPECT", "monitor"}}, nullptr},
      Body::ReadUntilReturn, "\r");
  const PngPicture got = DecodeKitty(run.output).png;
  // 580 lines free: 773 x 580, each pixel the colour of a dot or black.
  int left = got.width, right = -1, top = got.height, bottom = -1;
  std::set<uint32_t> colours;
  for (int y = 0; y < got.height; ++y)
    for (int x = 0; x < got.width; ++x) {
      const uint32_t q = got.At(x, y);
      colours.insert(q);
      if (q == 0) continue;
      left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
    }
  EXPECT_EQ(bottom - top + 1, 580);
  EXPECT_EQ(right - left + 1, 773);
  std::set<uint32_t> want{0x000000};
  const pc::Picture p = PatternPicture();
  for (size_t i = 0; i < p.rgb.size(); i += 3)
    want.insert((uint32_t{p.rgb[i]} << 16) | (uint32_t{p.rgb[i + 1]} << 8) | p.rgb[i + 2]);
  EXPECT_EQ(colours, want);
  ExpectModesGivenBack(run);
}

// ---- symbols -----------------------------------------------------------------------

// What the symbol modes leave on a cols x rows screen: the character in
// each cell ("" where nothing was written), the escapes other than cursor
// moves and colours, and the colour parameters used.
struct Screen {
  std::vector<std::vector<std::string>> cell;
  std::set<std::string> other_escapes;
  std::set<std::string> colour_kinds;  // "38;2", "48;5", "3x", "4x", "9x", "10x", "0", "7"
};

Screen ReadScreen(const std::string& out, int cols, int rows) {
  Screen s;
  s.cell.assign(static_cast<size_t>(rows), std::vector<std::string>(static_cast<size_t>(cols)));
  int r = 0, c = 0;
  // From the alternate screen cleared to its modes given back.
  const size_t end = out.rfind("\x1b[0m\x1b[?7h");
  for (size_t i = out.find("\x1b[2J") + 4; i < std::min(end, out.size());) {
    if (out.compare(i, 2, "\x1b_") == 0) {  // the kitty query
      i = out.find("\x1b\\", i) + 2;
      continue;
    }
    if (out[i] == '\x1b') {
      size_t j = i + 2;
      while (j < out.size() && !(out[j] >= 0x40 && out[j] <= 0x7E)) ++j;
      const std::string params = out.substr(i + 2, j - i - 2);
      const char fin = j < out.size() ? out[j] : '?';
      if (out[i + 1] == '[' && fin == 'H') {
        std::sscanf(params.c_str(), "%d;%d", &r, &c);
        --r, --c;
      } else if (out[i + 1] == '[' && fin == 'm') {
        for (size_t p = 0; p <= params.size();) {
          const size_t semi = std::min(params.find(';', p), params.size());
          const int v = std::atoi(params.substr(p, semi - p).c_str());
          if (v == 38 || v == 48) {
            const int kind = std::atoi(params.substr(semi + 1).c_str());
            s.colour_kinds.insert(std::to_string(v) + ";" + std::to_string(kind));
            const int skip = kind == 2 ? 4 : 2;
            p = semi + 1;
            for (int k = 0; k < skip && p <= params.size(); ++k) p = std::min(params.find(';', p), params.size()) + 1;
            continue;
          }
          s.colour_kinds.insert(v >= 30 ? std::to_string(v / 10) + "x" : std::to_string(v));
          p = semi + 1;
        }
      } else if (!(out[i + 1] == '[' && ((params == "2" && (fin == 'J' || fin == 'K')) || fin == 'c' || fin == 't'))) {
        // Anything but clearing and the queries (the device attributes, sizes).
        s.other_escapes.insert(out.substr(i + 1, j - i));
      }
      i = j + 1;
      continue;
    }
    size_t len = 1;
    const auto b = static_cast<unsigned char>(out[i]);
    if (b >= 0xF0) len = 4;
    else if (b >= 0xE0) len = 3;
    else if (b >= 0xC0) len = 2;
    if (r >= 0 && r < rows && c >= 0 && c < cols) s.cell[static_cast<size_t>(r)][static_cast<size_t>(c)] = out.substr(i, len);
    ++c;
    i += len;
  }
  return s;
}

// The last line: plain text, what the program waits for.
constexpr char kStatus[] = "RETURN ends the picture";
std::string StatusLine(const Screen& s) {
  std::string text;
  for (const std::string& ch : s.cell.back()) text += ch;
  return text;
}

TEST(TerminalView, SymbolsUseOnlyTheirSetAndTheirColoursAndFillTheTerminalAboveTheStatusLine) {
  const std::set<std::string> quadrants = {" ", "\u2588", "\u2580", "\u2584", "\u258C", "\u2590", "\u2596",
                                           "\u2597", "\u2598", "\u2599", "\u259A", "\u259B", "\u259C", "\u259D",
                                           "\u259E", "\u259F"};
  std::set<std::string> braille;
  for (char32_t u = 0x2800; u <= 0x28FF; ++u) {
    const char b[4] = {char(0xE0 | (u >> 12)), char(0x80 | ((u >> 6) & 0x3F)), char(0x80 | (u & 0x3F)), 0};
    braille.insert(b);
  }
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, const char*>> env;
    std::set<std::string> symbols;
    std::set<std::string> colours;  // the colour parameters allowed
    const char* needed;             // one of them that must be used
    size_t kinds;                   // at least so many symbols are used
  } const cases[] = {
      {"truecolor", {{"TERRALOG_TERMINAL", "symbols"}, {"COLORTERM", "truecolor"}}, quadrants,
       {"0", "7", "38;2", "48;2"}, "38;2", 4},
      {"256 colours", {{"TERRALOG_TERMINAL", "symbols"}, {"TERM", "xterm-256color"}}, quadrants,
       {"0", "7", "38;5", "48;5"}, "38;5", 4},
      {"16 colours, found when nothing answers", {{"TERM", "xterm"}}, quadrants, {"0", "7", "3x", "4x", "9x", "10x"},
       "3x", 4},
      {"half blocks", {{"TERRALOG_TERMINAL", "halfblocks"}, {"COLORTERM", "24bit"}}, {"\u2580", "\u2584"},
       {"0", "7", "38;2", "48;2"}, "38;2", 1},
      {"braille", {{"TERRALOG_TERMINAL", "symbols:braille"}, {"COLORTERM", "truecolor"}}, braille,
       {"0", "7", "38;2", "48;2"}, "38;2", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Terminal t{57, 21, 0, 0, c.env, nullptr, 2};
    const TerminalRun run = RunOnTerminal(t, Body::ReadUntilReturn, "\r");
    ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.status;
    const Screen s = ReadScreen(run.output, t.cols, t.rows);
    std::set<std::string> used;
    int empty = 0;
    for (size_t r = 0; r + 1 < s.cell.size(); ++r)
      for (const std::string& ch : s.cell[r]) {
        if (ch.empty()) ++empty;
        else used.insert(ch);
      }
    EXPECT_EQ(empty, 0) << "cells never written";
    EXPECT_EQ(StatusLine(s), kStatus);
    for (const std::string& ch : used) {
      EXPECT_TRUE(c.symbols.count(ch)) << "symbol '" << ch << "'";
    }
    EXPECT_GE(used.size(), c.kinds);
    EXPECT_TRUE(s.other_escapes.empty()) << *s.other_escapes.begin();
    for (const std::string& k : s.colour_kinds) {
      EXPECT_TRUE(c.colours.count(k)) << "colour escape " << k;
    }
    EXPECT_TRUE(s.colour_kinds.count(c.needed));
    ExpectModesGivenBack(run);
  }
}

TEST(TerminalView, ANewTerminalSizeRedrawsTheWholeScreen) {
  Terminal t{40, 15, 0, 0, {{"TERRALOG_TERMINAL", "symbols"}, {"COLORTERM", "truecolor"}}, nullptr, 3};
  t.resize_cols = 70;
  t.resize_rows = 25;
  const TerminalRun run = RunOnTerminal(t, Body::ReadUntilReturn, "\r");
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.status;
  const Screen s = ReadScreen(run.output.substr(run.output.rfind("\x1b[2J") - 4), 70, 25);
  int empty = 0;
  for (size_t r = 0; r + 1 < s.cell.size(); ++r)
    empty += static_cast<int>(std::count(s.cell[r].begin(), s.cell[r].end(), std::string()));
  EXPECT_EQ(empty, 0) << "cells of the new size never written";
  EXPECT_EQ(StatusLine(s), kStatus);
  ExpectModesGivenBack(run);
}

// ---- the choice, and a terminal that never answers -------------------------------

TEST(TerminalView, ChoosesTheProtocolFromTheEnvironmentAndTheTerminalsAnswers) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, const char*>> env;
    const char* answer;
    const char* picture;  // what begins the picture
    bool asks;            // the kitty graphics query is sent
    int answer_after_ms = 0;
    const char* later = nullptr;  // what begins a later picture
  } const cases[] = {
      {"kitty answers", {}, "\x1b_Gi=31;OK\x1b\\\x1b[?62;4c", "\x1b_Ga=T,", true},
      {"sixels in the device attributes", {}, "\x1b[?63;1;4;22c", "\x1bP", true},
      {"neither", {}, "\x1b[?62;22c", "\x1b[1;1H\x1b[0m", true},
      {"iTerm2 by its program name", {{"TERM_PROGRAM", "iTerm.app"}}, nullptr, "\x1b]1337;File=inline=1;", false},
      {"kitty by TERM", {{"TERM", "xterm-kitty"}}, nullptr, "\x1b_Ga=T,", false},
      // Inside tmux the queries are passed through it, never sent raw (tmux
      // would take an APC string for the pane's title); only tmux answers.
      {"inside tmux the outer kitty does not count", {{"KITTY_WINDOW_ID", "1"}, {"TMUX", "/tmp/t,1,0"}},
       "\x1b[?62;22c", "\x1b[1;1H\x1b[0m", true},
      // Through it the outer terminal answers too: its pictures go through.
      {"inside tmux, passed through", {{"TMUX", "/tmp/t,1,0"}}, "\x1b[?1;2c\x1b[?63;1;4c",
       "\x1bPtmux;\x1b\x1bP", true},
      {"forced symbols", {{"TERRALOG_TERMINAL", "symbols"}, {"KITTY_WINDOW_ID", "1"}}, nullptr, "\x1b[1;1H\x1b[0m",
       false},
      // Answered after the wait: symbols first, then what the answers tell;
      // the late reports are not keys.
      {"a late answer", {}, "\x1b_Gi=31;OK\x1b\\\x1b[6;20;10t\x1b[?62;4c", "\x1b[1;1H\x1b[0m", true, 400,
       "\x1b_Ga=T,"},
      // Forced modes the answers show missing: symbols, said in one line.
      {"forced kitty where it is missing", {{"TERRALOG_TERMINAL", "kitty"}}, "\x1b[?62;4c", "\x1b[1;1H\x1b[0m",
       true},
      {"forced sixels where they are missing", {{"TERRALOG_TERMINAL", "sixels"}}, "\x1b[?62;22c",
       "\x1b[1;1H\x1b[0m", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TerminalRun run =
        RunOnTerminal({40, 15, 400, 300, c.env, c.answer, c.later != nullptr ? 3u : 2u, c.answer_after_ms}, Body::ReadUntilReturn, "x\r");
    ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.status;
    const size_t picture = run.output.find(c.picture);
    EXPECT_NE(picture, std::string::npos) << run.output.substr(0, 200);
    if (c.later != nullptr) {
      EXPECT_NE(run.output.find(c.later, picture), std::string::npos);
    }
    const bool tmux = std::any_of(c.env.begin(), c.env.end(), [](const auto& v) { return std::strcmp(v.first, "TMUX") == 0; });
    EXPECT_EQ(run.all.find(tmux ? "\x1bPtmux;\x1b\x1b_Gi=31," : "\x1b_Gi=31,") != std::string::npos, c.asks);
    if (tmux) {
      EXPECT_EQ(run.all.find("\x1b_G"), run.all.find("\x1b\x1b_G") + 1) << "a raw APC string inside tmux";
    }
    const bool forced_missing = std::string(c.name).rfind("forced", 0) == 0 && std::strcmp(c.name, "forced symbols") != 0;
    EXPECT_EQ(run.all.find("does not show those pictures; symbols are drawn\r\n") != std::string::npos, forced_missing);
    EXPECT_NE(run.output.find("KEYS 120 13"), std::string::npos);
    ExpectModesGivenBack(run);
  }
}

TEST(TerminalView, AnUnknownSettingEndsTheProgramNamingTheValues) {
  const TerminalRun run = RunOnTerminal({40, 15, 400, 300, {{"TERRALOG_TERMINAL", "pictures\x1b]2;x\a"}}, nullptr},
                                        Body::ReadUntilReturn, "");
  ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
  EXPECT_EQ(WEXITSTATUS(run.status), 1);
  EXPECT_NE(run.all.find("TERRALOG_TERMINAL=\"pictures?]2;x?\" is not auto, kitty, sixels, iterm, symbols, "
                         "symbols:SET or halfblocks\r\n"),
            std::string::npos)
      << run.all;
  EXPECT_EQ(run.output, "") << "the picture was shown";
}

TEST(TerminalView, ATerminalThatNeverAnswersGetsItsPictureAfterTheQueryWait) {
  // No pixel size either: the cell size is asked for too, and not told.
  const TerminalRun run = RunOnTerminal({80, 24, 0, 0, {{"COLORTERM", "truecolor"}}, nullptr}, Body::ReadUntilReturn, "\r");
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.status;
  // The view waits out its query wait once, and no more than that: what it
  // does besides takes far less than a second.
  const double wait_s = view::kTerminalQueryWaitMs / 1000.0;
  EXPECT_GE(run.query_to_picture_s, wait_s * 0.99);
  EXPECT_LT(run.query_to_picture_s, wait_s + 1.0);
  EXPECT_NE(run.all.find("\x1b[16t"), std::string::npos);
  ExpectModesGivenBack(run);
}

// ---- keys and endings ----------------------------------------------------------------

TEST(TerminalView, WaitsForTheUsersKeyAndGivesTheTerminalBackOnEveryEnding) {
  struct Case {
    const char* name;
    const char* mode;
    Body body;
    std::string keys;
    bool by_signal;
    int code;            // exit status or signal
    size_t clears;       // screens cleared: the entry, the first picture, each redraw
    const char* said;    // what the program wrote after graphics
  } const cases[] = {
      {"RETURN", "symbols", Body::ReadUntilReturn, "x\r", false, 0, 2, "KEYS 120 13"},
      {"a cursor key", "sixels", Body::ReadUntilReturn, "\x1b[A\r", false, 0, 2, "KEYS 0 72 13"},
      {"break key", "kitty", Body::ReadForever, "\x03", true, SIGINT, 2, nullptr},
      {"exit in graphics", "halfblocks", Body::ExitInGraphics, "", false, 1, 2,
       "boxmap: cannot open the map data file"},
      {"stdin is the terminal", "iterm", Body::StdinIsTheTerminal, "\x1b[A\r", false, 0, 2, "KEYS 0 72 13"},
      // Answers the console reads on that terminal, late and long: never keys.
      {"answers among the keys on stdin", "symbols", Body::StdinIsTheTerminal,
       "\x1b[?63;1;2;4;6;9;15;16;22;28c\x1b_Gi=31;OK\x1b\\\x1b[6;20;10tx\x1b[99999999999~\r", false, 0, 2,
       "KEYS 120 13"},
      {"answers among the keys", "sixels", Body::ReadUntilReturn,
       "\x1bP>|xterm(379)\x1b\\\x1b[?2;0;1000;800Sx\r", false, 0, 2, "KEYS 120 13"},
      // The console text lands on the picture ("5" shows): all of it is sent again.
      {"console text on the picture's terminal", "symbols", Body::ConsoleTextThenRead, "\r", false, 0, 3,
       "KEYS 13"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TerminalRun run =
        RunOnTerminal({40, 15, 400, 300, {{"TERRALOG_TERMINAL", c.mode}}, nullptr, c.clears}, c.body, c.keys);
    if (c.by_signal) {
      ASSERT_TRUE(WIFSIGNALED(run.status)) << run.status;
      EXPECT_EQ(WTERMSIG(run.status), c.code);
    } else {
      ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
      EXPECT_EQ(WEXITSTATUS(run.status), c.code);
    }
    const size_t leave = run.output.rfind("\x1b[?1049l");
    ASSERT_NE(leave, std::string::npos);
    EXPECT_EQ(Count(run.output.substr(0, leave), "\x1b[2J"), c.clears);
    if (c.said != nullptr) {
      EXPECT_NE(run.output.find(c.said, leave), std::string::npos) << run.output.substr(leave);
    }
    ExpectModesGivenBack(run);
  }
}

}  // namespace

namespace {

// A change in a few rows of a sixel picture sends only the band of cell
// rows that holds it, at its place.
TEST(TerminalView, ASixelChangeSendsOnlyTheChangedRows) {
  const TerminalRun run = RunOnTerminal({40, 15, 400, 300, {{"TERRALOG_TERMINAL", "sixels"}}, nullptr},
                                        Body::ChangeTheBottomOnAKey, "x\r");
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.status;
  const size_t first = run.output.find("\x1bP");
  ASSERT_NE(first, std::string::npos);
  const size_t first_end = run.output.find("\x1b\\", first);
  const size_t second = run.output.find("\x1bP", first_end);
  ASSERT_NE(second, std::string::npos) << "the change was not sent";
  const size_t second_end = run.output.find("\x1b\\", second);
  EXPECT_LT(second_end - second, (first_end - first) / 4) << "more than the changed rows";
  // At the picture's last cell row: 32 x 10 cells centred in the 40 x 14
  // above the status line start at row 2, column 4 (from 0), so row 11.
  const size_t move = run.output.rfind("\x1b[", second);
  EXPECT_EQ(run.output.substr(move, second - move), "\x1b[12;5H");
  const PngPicture band = DecodeSixels(run.output.substr(0, second_end + 2));
  EXPECT_EQ(band.width, 320);
  EXPECT_EQ(band.height, 20);
  ExpectModesGivenBack(run);
}

// Sizes no real screen has, reported by the terminal (its window size, the
// cell size it answers): the picture is drawn within bounds, and the
// program ends normally.
TEST(TerminalView, SizesPastAnyScreenAreBounded) {
  struct Case {
    const char* name;
    unsigned short cols, rows, width_px, height_px;
    const char* mode;
    const char* answer;
  } const cases[] = {
      {"a cell of 30000 x 30000 pixels", 80, 24, 0, 0, "sixels", "\x1b[6;30000;30000t\x1b[?62;4c"},
      {"a cell of 16 x 2147483647 pixels", 80, 24, 0, 0, "kitty", "\x1b[6;16;2147483647t\x1b[?62;4c"},
      {"a cell past the numbers", 80, 24, 0, 0, "sixels", "\x1b[6;99999999999;99999999999t\x1b[?62;4c"},
      {"65535 x 65535 pixels", 200, 60, 65535, 65535, "kitty", nullptr},
      {"10000 x 10000 cells in symbols", 10000, 10000, 0, 0, "symbols", nullptr},
      {"65535 x 65535 cells of pixels", 65535, 65535, 65535, 65535, "sixels", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TerminalRun run = RunOnTerminal(
        {c.cols, c.rows, c.width_px, c.height_px, {{"TERRALOG_TERMINAL", c.mode}, {"COLORTERM", "truecolor"}}, c.answer},
        Body::ReadUntilReturn, "\r");
    ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
    EXPECT_EQ(WEXITSTATUS(run.status), 0);
    // A frame of at most 16 Mi pixels, however encoded, is well below this.
    EXPECT_LT(run.output.size(), size_t{200} << 20);
    ExpectModesGivenBack(run);
  }
}

// The decisions alone: what is asked, and what is drawn from the setting,
// the environment and the answers.
TEST(TerminalChoice, DecidesFromSettingEnvironmentAndAnswers) {
  using view::TerminalMode;
  auto report = [](const char* answers) {
    terminput::Parser p;
    terminput::Report r;
    terminput::Event e;
    for (const char* b = answers; *b != '\0'; ++b)
      if (p.Push(static_cast<uint8_t>(*b), e)) terminput::Learn(e, r);
    return r;
  };
  view::TerminalEnvironment plain, tmux, screen, kitty_env;
  tmux.tmux = true;
  screen.screen = true;
  kitty_env.kitty = true;
  struct Case {
    const char* name;
    const char* setting;
    view::TerminalEnvironment env;
    const char* answers;
    TerminalMode mode;
    bool passthrough;
    const char* lacking;
  } const cases[] = {
      {"kitty answers", "auto", plain, "\x1b_Gi=31;OK\x1b\\\x1b[?62c", TerminalMode::Kitty, false, nullptr},
      {"sixels answered", "auto", plain, "\x1b[?63;4c", TerminalMode::Sixels, false, nullptr},
      {"nothing answered", "auto", plain, "", TerminalMode::Symbols, false, nullptr},
      {"kitty by name", "auto", kitty_env, "", TerminalMode::Kitty, false, nullptr},
      {"tmux, the outer terminal has sixels", "auto", tmux, "\x1b[?1;2c\x1b[?63;4c", TerminalMode::Sixels, true,
       nullptr},
      {"tmux passes nothing", "auto", tmux, "\x1b[?1;2c", TerminalMode::Symbols, false, nullptr},
      {"screen never", "sixels", screen, "\x1b[?63;4c", TerminalMode::Symbols, false, "sixels"},
      {"forced sixels, lacking", "sixels", plain, "\x1b[?62;22c", TerminalMode::Symbols, false, "sixels"},
      {"forced sixels, no answer", "sixels", plain, "", TerminalMode::Sixels, false, nullptr},
      {"forced kitty refused", "kitty", plain, "\x1b_Gi=31;ENOTSUP\x1b\\", TerminalMode::Symbols, false, "kitty"},
      {"forced iterm, another terminal", "iterm", plain, "\x1bP>|xterm(379)\x1b\\\x1b[?63;4c",
       TerminalMode::Symbols, false, "iterm"},
      {"forced iterm, WezTerm", "iterm", plain, "\x1bP>|WezTerm 2024\x1b\\\x1b[?62c", TerminalMode::Iterm, false,
       nullptr},
      {"forced kitty through tmux", "kitty", tmux, "\x1b_Gi=31;OK\x1b\\\x1b[?1;2c\x1b[?62c", TerminalMode::Kitty,
       true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto choice = view::ParseTerminalChoice(c.setting);
    ASSERT_TRUE(choice.has_value());
    const view::TerminalDecision d = view::DecideTerminal(*choice, c.env, report(c.answers));
    EXPECT_EQ(d.mode, c.mode);
    EXPECT_EQ(d.passthrough, c.passthrough);
    EXPECT_STREQ(d.lacking, c.lacking);
  }
  EXPECT_FALSE(view::ParseTerminalChoice("symbols:").has_value());
  EXPECT_FALSE(view::ParseTerminalChoice("Kitty").has_value());
  EXPECT_EQ(view::ParseTerminalChoice("symbols:braille")->symbols, "braille");

  // Inside tmux nothing is asked raw but tmux's own attributes: every
  // other query is passed through, its Escapes doubled.
  const std::string q = view::TerminalQueries(*view::ParseTerminalChoice("auto"), tmux, false);
  EXPECT_EQ(q.rfind("\x1b[c"), q.size() - 3);
  EXPECT_NE(q.find("\x1bPtmux;\x1b\x1b_Gi=31,"), std::string::npos);
  EXPECT_NE(q.find("\x1bPtmux;\x1b\x1b[?2;1;0S\x1b\\"), std::string::npos);
  EXPECT_EQ(q.find("\x1b_G"), q.find("\x1b\x1b_G") + 1);
  EXPECT_EQ(view::TerminalQueries(*view::ParseTerminalChoice("auto"), screen, true), "\x1b[c");
  EXPECT_EQ(view::TerminalQueries(*view::ParseTerminalChoice("symbols"), plain, true), "");
}

TEST(TerminalChoice, BoundsEverySize) {
  const terminput::Report none;
  terminput::Report huge_cell;
  huge_cell.cell_width = 30000;
  huge_cell.cell_height = 30000;
  struct Case {
    long long cols, rows, xpx, ypx;
    const terminput::Report* report;
    view::TerminalScreen want;
  } const cases[] = {
      {80, 24, 800, 480, &none, {80, 24, 10, 20}},
      {0, 0, 0, 0, &none, {80, 24, 10, 20}},
      {65535, 65535, 65535, 65535, &none, {view::kMaxCols, view::kMaxRows, 10, 20}},
      {140, 40, 1400, 800, &none, {140, 40, 10, 20}},
      {80, 24, 0, 0, &huge_cell, {80, 24, 10, 20}},
      {80, 24, 65535, 240, &none, {80, 24, 204, 10}},
  };
  for (const Case& c : cases) {
    const view::TerminalScreen s = view::BoundTerminalScreen(c.cols, c.rows, c.xpx, c.ypx, *c.report);
    EXPECT_EQ(s.cols, c.want.cols) << c.cols;
    EXPECT_EQ(s.rows, c.want.rows) << c.rows;
    EXPECT_EQ(s.cw, c.want.cw) << c.xpx;
    EXPECT_EQ(s.ch, c.want.ch) << c.ypx;
  }
  int w = view::kMaxScreenPixels, h = view::kMaxScreenPixels;
  view::BoundPictureArea(w, h, 0, 0);
  EXPECT_LE(static_cast<long long>(w) * h, view::kMaxFramePixels);
  w = 1400;
  h = 780;
  view::BoundPictureArea(w, h, 1000, 800);  // xterm's default sixel limit
  EXPECT_EQ(w, 1000);
  EXPECT_EQ(h, 780);
}

// The picture protocols' framing, as the terminals read it.
TEST(TerminalEncoders, FrameKittyITermAndPassthrough) {
  const std::string png(5000, '\x89');
  std::string kitty;
  view::AppendKittyPng(kitty, png, 2, 30, 10);
  EXPECT_EQ(kitty.rfind("\x1b_Ga=T,f=100,c=30,r=10,i=2,q=2,m=1;", 0), 0u);
  // 5000 bytes: a chunk of 3072 (4096 base64 characters), then the rest.
  const size_t second = kitty.find("\x1b\\\x1b_Gm=0;");
  ASSERT_NE(second, std::string::npos);
  EXPECT_EQ(second - std::strlen("\x1b_Ga=T,f=100,c=30,r=10,i=2,q=2,m=1;"), 4096u);
  EXPECT_EQ(kitty.size() - second - std::strlen("\x1b\\\x1b_Gm=0;") - 2, (5000 - 3072 + 2) / 3 * 4);
  std::string iterm;
  view::AppendItermPng(iterm, "abc", 4, 2);
  EXPECT_EQ(iterm, "\x1b]1337;File=inline=1;size=3;width=4;height=2;preserveAspectRatio=0:YWJj\a");
  std::string wrapped;
  view::AppendTmuxPassthrough(wrapped, "\x1bPq#0\x1b\\");
  EXPECT_EQ(wrapped, "\x1bPtmux;\x1b\x1bPq#0\x1b\x1b\\\x1b\\");
}

// The pixel modes' frames as palette indices: resampled as the RGB frame
// is at every factor (whole, stretched, shrunk), black added for the
// margin, and the live PNG of the indices (4 bits a dot up to 16 colours,
// odd widths included) decodes to the same dots.
TEST(TerminalEncoders, IndexedFramesMatchTheRgbFrames) {
  for (const int colours : {5, 40}) {
    pc::Picture p;
    pc::SizePicture(p, 37, 23, true, colours);
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x) {
        // Mostly background, with dots and runs of the other colours.
        const int c = (x * 7 + y * 13) % 11 < 3 ? 1 + (x * 3 + y) % (colours - 1) : 0;
        pc::PutRgb(p.rgb.data() + (static_cast<size_t>(y) * p.width + x) * 3,
                   static_cast<uint32_t>(c == 0 ? 0x000080 : c * 0x050301 + 0x102030));
      }
    view::IndexedPicture ip;
    ASSERT_TRUE(view::IndexPicture(p, ip));
    EXPECT_EQ(ip.palette.size(), static_cast<size_t>(colours));
    EXPECT_EQ(ip.palette[ip.background], view::PictureBackground(p));
    const struct {
      int w, h;
    } sizes[] = {{74, 46}, {111, 23}, {80, 50}, {20, 13}, {37, 23}};
    for (const auto& size : sizes) {
      SCOPED_TRACE(std::to_string(colours) + " colours at " + std::to_string(size.w) + " x " +
                   std::to_string(size.h));
      const int w = size.w + 3, h = size.h + 2;  // a black margin around
      std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3, 0);
      view::ResampleFrame(p, rgb.data(), w, 1, 1, size.w, size.h);
      const int black = view::IndexOfColour(ip, 0);
      ASSERT_GE(black, 0);
      std::vector<uint8_t> index(static_cast<size_t>(w) * h, static_cast<uint8_t>(black));
      view::ResampleIndexed(ip, index.data(), w, 1, 1, size.w, size.h);
      std::vector<uint8_t> expanded;
      for (const uint8_t i : index)
        for (const int shift : {16, 8, 0}) expanded.push_back(static_cast<uint8_t>(ip.palette[i] >> shift));
      EXPECT_TRUE(expanded == rgb);
      std::string png;
      ASSERT_TRUE(view::AppendLivePngIndexed(png, index.data(), ip.palette, w, h));
      const testing_support::PngPicture got = testing_support::ReadPngBytes(png, "the indexed PNG");
      ASSERT_TRUE(got.ok) << got.error;
      EXPECT_EQ(got.bit_depth, colours + 1 <= 16 ? 4 : 8);
      EXPECT_EQ(got.width, w);
      std::vector<uint32_t> want;
      for (size_t i = 0; i < rgb.size(); i += 3)
        want.push_back(static_cast<uint32_t>(rgb[i] << 16 | rgb[i + 1] << 8 | rgb[i + 2]));
      EXPECT_TRUE(got.rgb == want);
    }
    ip.palette.resize(256);
    EXPECT_EQ(view::IndexOfColour(ip, 0xFEDCBA), -1);  // a full palette takes no more
  }
}

// Symbol cells read back as 2 x 2 parts each: a quadrant glyph's parts in
// the foreground colour, the rest in the background (swapped when
// inverse), black when unset.
struct Cells {
  std::vector<uint32_t> part;  // (cols * 2) x (rows * 2)
  std::vector<std::pair<int, uint32_t>> glyph;  // per cell: its parts lit (bits TL TR BL BR), foreground
};

Cells ReadQuadrants(const std::vector<std::string>& lines, int cols) {
  static const std::map<std::string, int> mask = {
      {" ", 0},        {"\u2588", 15}, {"\u2580", 3},  {"\u2584", 12}, {"\u258C", 5},  {"\u2590", 10},
      {"\u2596", 4},   {"\u2597", 8},  {"\u2598", 1},  {"\u2599", 13}, {"\u259A", 9},  {"\u259B", 7},
      {"\u259C", 11},  {"\u259D", 2},  {"\u259E", 6},  {"\u259F", 14}};
  Cells c;
  const int gw = cols * 2;
  c.part.assign(static_cast<size_t>(gw) * lines.size() * 2, 0xFFFFFFFFu);
  uint32_t fg = 0, bg = 0;
  bool inverse = false;
  for (size_t r = 0; r < lines.size(); ++r) {
    const std::string& l = lines[r];
    int col = 0;
    for (size_t i = 0; i < l.size();) {
      if (l[i] == '\x1b') {
        const size_t m = l.find('m', i);
        std::vector<int> v;
        std::stringstream ps(l.substr(i + 2, m - i - 2));
        for (std::string n; std::getline(ps, n, ';');) v.push_back(n.empty() ? 0 : std::stoi(n));
        if (v.empty()) v.push_back(0);
        for (size_t k = 0; k < v.size(); ++k) {
          if (v[k] == 0) fg = bg = 0, inverse = false;
          else if (v[k] == 7) inverse = true;
          else if (v[k] == 27) inverse = false;
          else if ((v[k] == 38 || v[k] == 48) && k + 4 < v.size() && v[k + 1] == 2) {
            (v[k] == 38 ? fg : bg) = static_cast<uint32_t>(v[k + 2] << 16 | v[k + 3] << 8 | v[k + 4]);
            k += 4;
          }
        }
        i = m + 1;
        continue;
      }
      const size_t len = (static_cast<unsigned char>(l[i]) & 0x80) == 0 ? 1 : 3;
      const auto it = mask.find(l.substr(i, len));
      EXPECT_NE(it, mask.end()) << "symbol '" << l.substr(i, len) << "'";
      const int bits = it != mask.end() ? it->second : 0;
      const uint32_t on = inverse ? bg : fg, off = inverse ? fg : bg;
      for (int q = 0; q < 4; ++q)
        c.part[(r * 2 + q / 2) * static_cast<size_t>(gw) + col * 2 + q % 2] = (bits >> q & 1) != 0 ? on : off;
      c.glyph.emplace_back(inverse ? 15 & ~bits : bits, on);
      ++col;
      i += len;
    }
    EXPECT_EQ(col, cols) << "row " << r;
  }
  return c;
}

// Dots drawn at half size to quadrants: lone dots stay one lit part in a
// partial symbol, a dotted line closer than a part lights every other
// part, and a line one dot wide stays whole.
TEST(TerminalEncoders, SymbolsKeepDotsApartAndLinesWhole) {
  constexpr int kCols = 8, kRows = 4, kPw = kCols * 4, kPh = kRows * 4, kGw = kCols * 2, kGh = kRows * 2;
  constexpr uint32_t kDot = 0xAA00AA, kLine = 0x55FFFF;
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> dots;  // picture dots in kDot
    std::vector<std::pair<int, int>> lit;   // the parts expected lit
  };
  std::vector<std::pair<int, int>> dotted_row, dotted_column, every_other_across, every_other_down;
  for (int x = 0; x < kPw; x += 2) dotted_row.push_back({x, 5});
  for (int x = 0; x < kGw; x += 2) every_other_across.push_back({x, 2});
  for (int y = 0; y < 12; y += 2) dotted_column.push_back({9, y});
  for (int y = 0; y < 6; y += 2) every_other_down.push_back({4, y});
  const Case cases[] = {
      {"lone dots", {{9, 5}, {22, 8}}, {{4, 2}, {11, 4}}},
      {"dotted row", dotted_row, every_other_across},
      {"dotted column", dotted_column, every_other_down},
  };
  view::SymbolEncoder encoder;
  encoder.Configure(view::NewQuadrantSymbols(), view::TrueColourMode());
  const auto put = [](std::vector<uint8_t>& rgb, int w, int x, int y, uint32_t c) {
    uint8_t* q = rgb.data() + (static_cast<size_t>(y) * w + x) * 3;
    q[0] = static_cast<uint8_t>(c >> 16), q[1] = static_cast<uint8_t>(c >> 8), q[2] = static_cast<uint8_t>(c);
  };
  for (const bool with_line : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (with_line ? ", with a line" : ""));
      std::vector<uint8_t> pic(static_cast<size_t>(kPw) * kPh * 3, 0);
      for (const auto& [x, y] : c.dots) put(pic, kPw, x, y, kDot);
      // A line one dot wide along the picture's last row, apart from the dots.
      if (with_line)
        for (int x = 0; x < kPw; ++x) put(pic, kPw, x, kPh - 1, kLine);
      // The parts as the view resamples them: each the first lit dot under it.
      std::vector<uint8_t> parts(static_cast<size_t>(kGw) * kGh * 3, 0);
      for (int y = 0; y < kPh; ++y)
        for (int x = 0; x < kPw; ++x) {
          const uint8_t* d = pic.data() + (static_cast<size_t>(y) * kPw + x) * 3;
          uint8_t* p = parts.data() + (static_cast<size_t>(y / 2) * kGw + x / 2) * 3;
          if ((d[0] | d[1] | d[2]) != 0 && (p[0] | p[1] | p[2]) == 0) std::memcpy(p, d, 3);
        }
      view::SeparateDots(pic.data(), kPw, kPh, 0, parts.data(), kGw, 0, 0, kGw, kGh);
      std::vector<std::string> lines;
      encoder.EncodeParts(parts.data(), 2, 2, kCols, kRows, lines);
      ASSERT_EQ(lines.size(), static_cast<size_t>(kRows));
      const Cells cells = ReadQuadrants(lines, kCols);
      std::vector<uint32_t> expected(static_cast<size_t>(kGw) * kGh, 0);
      for (const auto& [x, y] : c.lit) expected[static_cast<size_t>(y) * kGw + x] = kDot;
      if (with_line)
        for (int x = 0; x < kGw; ++x) expected[static_cast<size_t>(kGh - 1) * kGw + x] = kLine;
      EXPECT_EQ(cells.part, expected);
      // Each cell with a dot shows it as one quadrant in the dot's colour.
      for (const auto& [x, y] : c.lit) {
        const auto& [bits, fg] = cells.glyph[static_cast<size_t>(y / 2) * kCols + x / 2];
        EXPECT_EQ(bits, 1 << ((y % 2) * 2 + x % 2)) << x << "," << y;
        EXPECT_EQ(fg, kDot);
      }
    }
  }
  // Shown larger than its dots, a lone dot lights all its 2 x 2 parts.
  SCOPED_TRACE("a dot over several parts");
  std::vector<uint8_t> pic(static_cast<size_t>(kCols) * kRows * 3, 0), parts(static_cast<size_t>(kGw) * kGh * 3);
  put(pic, kCols, 2, 1, kDot);
  for (int y = 0; y < kGh; ++y)
    for (int x = 0; x < kGw; ++x)
      std::memcpy(parts.data() + (static_cast<size_t>(y) * kGw + x) * 3,
                  pic.data() + (static_cast<size_t>(y / 2) * kCols + x / 2) * 3, 3);
  view::SeparateDots(pic.data(), kCols, kRows, 0, parts.data(), kGw, 0, 0, kGw, kGh);
  std::vector<std::string> lines;
  encoder.EncodeParts(parts.data(), 2, 2, kCols, kRows, lines);
  std::vector<uint32_t> expected(static_cast<size_t>(kGw) * kGh, 0);
  for (int y = 2; y < 4; ++y)
    for (int x = 4; x < 6; ++x) expected[static_cast<size_t>(y) * kGw + x] = kDot;
  EXPECT_EQ(ReadQuadrants(lines, kCols).part, expected);
}

}  // namespace
