// The live view's frames reaching the eye, against the drawing of a frame
// alone, measured in the same run (ORBVIEW, the shipped world map,
// display 2, 38 N 15 E at 3000 nautical miles):
//   draw      a live frame's drawing in process, with no view (the
//             reference: frame_ms);
//   window    `orbview --live` in a window on an Xvfb server of 1920 x 1080
//             (the picture 1280 x 700, every dot 2 x 2 pixels), Right
//             pressed and released by the server's test input at a steady
//             rate; every frame the program puts on the window counted by
//             the X server's damage reports;
//   terminal  `orbview --live` on a pseudo-terminal of 160 x 50 cells of
//             10 x 20 pixels in sixel or kitty mode (the picture 1280 x 700),
//             Right sent as a terminal sends it at a steady rate; every
//             picture sequence it writes counted, and its bytes.
// For each: frames shown a second while the keys come, and the time from a
// single key to its frame's last byte (terminal) or its damage report
// (window). In process, the window's share of a frame: the picture's
// conversion to RGB, the scaled frame composed, and the whole show
// (composing, the pixel format's conversion and the upload); and the
// terminal view's encoding of a 1280 x 700 frame in each mode.
//
//   bench_live_view [--seconds=S] [benchmark options]
#include <benchmark/benchmark.h>

// After Google Benchmark: Xlib's macros would break its header.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/common/bench_support.h"
#include "live/live.h"
#include "mapdata/map_reader.h"
#include "orbview/orbview.h"
#include "pc/pc.h"
#include "tests/common/xvfb.h"
#include "tests/view/x_client.h"
#include "view/internal.h"
#include "view/terminal_encoders.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double g_seconds = 3;
std::string g_dir;
double g_frame_ms = 0;  // the last reference measured

const std::vector<std::string> kArgs = {"--live", "--display", "2", "--lat", "38", "--lon", "15",
                                        "--altitude", "3000", "--map", "world.tlg"};

// In a child: becomes `orbview --live` with kArgs.
[[noreturn]] void ExecOrbview() {
  std::vector<std::string> args = kArgs;
  std::vector<char*> argv{const_cast<char*>(ORBVIEW_EXE)};
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  ::execv(ORBVIEW_EXE, argv.data());
  ::_exit(127);
}

// Calls send() keys_per_second times a second for g_seconds, and
// wait(ms) in between; the keys sent and the seconds taken.
template <class Send, class Wait>
std::pair<int, double> KeysAtRate(int keys_per_second, Send send, Wait wait) {
  const auto start = Clock::now();
  const auto period = std::chrono::nanoseconds(1000000000LL / keys_per_second);
  auto next = start;
  int keys = 0;
  while (Clock::now() - start < std::chrono::duration<double>(g_seconds)) {
    const auto now = Clock::now();
    if (now >= next) {
      send();
      ++keys;
      next += period;
      continue;
    }
    wait(std::max(1, static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count())));
  }
  return {keys, Ms(Clock::now() - start) / 1e3};
}

// The counters every case of keys at a rate reports.
void SetFrameCounters(benchmark::State& state, int keys, double seconds, double frames,
                      const std::vector<double>& latency) {
  const double fps = frames / seconds;
  state.SetIterationTime(seconds);
  state.counters["keys_per_s"] = keys / seconds;
  state.counters["frames_per_s"] = fps;
  state.counters["key_to_frame_ms"] = Median(latency);
  state.counters["latency_x_draw"] = Median(latency) / g_frame_ms;
  state.counters["interval_x_draw"] = fps > 0 ? 1e3 / fps / g_frame_ms : 0;
}

// ---- the reference: a frame's drawing alone ----------------------------------

void SetView(float lon) {
  DisplayChoice = 2;
  PROJ = ProjState{};
  PROJ.phi0 = 38;
  PROJ.lam0 = lon;
  PROJ.H = 3000;
}

bool g_map_loaded = false;

// The median of `n` live frames drawn in process (graphics started once),
// the longitude changing as Right changes it.
double FrameMs(int n) {
  ::setenv("TERRALOG_SCREEN", "none", 1);
  if (!g_map_loaded) {
    MapReader loaded;
    if (!MapOpen(loaded, TERRALOG_WORLD_MAP)) return -1;
    LiveLoadMap(loaded);
    g_map_loaded = true;
  }
  pc::Reset();
  SetView(15);
  OrbStartGraphics();
  std::vector<double> ms;
  for (int i = 0; i < n; ++i) {
    SetView(static_cast<float>(15 + 11.6 * (i % 20)));
    const auto t0 = Clock::now();
    LiveRewindMap(MapFile);
    OrbDrawPicture();
    MapClose(MapFile);
    ms.push_back(Ms(Clock::now() - t0));
  }
  OrbEnd();
  return Median(ms);
}

void BM_Draw(benchmark::State& state) {
  for (auto _ : state) {
    g_frame_ms = FrameMs(40);
    if (g_frame_ms < 0) {
      state.SkipWithError("the world map cannot be opened");
      return;
    }
    state.SetIterationTime(g_frame_ms / 1e3);
  }
  state.counters["frame_ms"] = g_frame_ms;
}

// ---- the terminal view on a pseudo-terminal ----------------------------------

struct PtyRun {
  pid_t pid = -1;
  int master = -1;
  std::string out;

  bool Start(const char* mode) {
    winsize ws{};
    ws.ws_col = 160;
    ws.ws_row = 50;
    ws.ws_xpixel = 1600;
    ws.ws_ypixel = 1000;
    std::fflush(nullptr);
    pid = ::forkpty(&master, nullptr, nullptr, &ws);
    if (pid < 0) return false;
    if (pid == 0) {
      if (::chdir(g_dir.c_str()) != 0) ::_exit(120);
      ::setenv("TERRALOG_SCREEN", "terminal", 1);
      ::setenv("TERRALOG_TERMINAL", mode, 1);
      ::setenv("TERM", "xterm-256color", 1);
      ::setenv("COLORTERM", "truecolor", 1);
      ::unsetenv("TERRALOG_SNAPSHOT");
      ::unsetenv("TMUX");
      ExecOrbview();
    }
    return true;
  }

  // Reads what is there within `ms`; false at the end of the output.
  bool Read(int ms) {
    pollfd p{.fd = master, .events = POLLIN, .revents = 0};
    if (::poll(&p, 1, ms) <= 0) return true;
    char buf[1 << 16];
    const ssize_t n = ::read(master, buf, sizeof buf);
    if (n <= 0) return false;
    out.append(buf, static_cast<size_t>(n));
    return true;
  }

  // Reads until `want` appears after `from`, at most `ms`; false if not.
  bool ReadUntil(const std::string& want, size_t from, int ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (out.find(want, from) == std::string::npos) {
      if (Clock::now() >= end || !Read(5)) return false;
    }
    return true;
  }

  void Type(const char* s) {
    if (::write(master, s, std::strlen(s)) < 0) std::perror("write");
  }

  int Stop() {
    Type("q");
    const auto end = Clock::now() + std::chrono::seconds(10);
    int status = 0;
    while (Clock::now() < end) {
      Read(10);
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        break;
      }
    }
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      pid = -1;
    }
    ::close(master);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

size_t Count(const std::string& s, const std::string& what, size_t from = 0) {
  size_t n = 0;
  for (size_t at = s.find(what, from); at != std::string::npos; at = s.find(what, at + what.size())) ++n;
  return n;
}

// What starts a frame in each mode: a picture, or in symbols (only the
// changed lines sent) the status line that ends every frame.
const char* FrameMark(const std::string& mode) {
  return mode == "kitty" ? "\x1b_Ga=T" : mode == "sixels" ? "\x1bP" : " nm, display 2";
}

// The frame's readout ends the frame: the status line comes after the picture.
constexpr char kReadoutEnd[] = " nm, display 2";

void BM_Terminal(benchmark::State& state, std::string mode, int keys_per_second) {
  for (auto _ : state) {
    PtyRun run;
    if (!run.Start(mode.c_str()) || !run.ReadUntil(kReadoutEnd, 0, 10000)) {
      state.SkipWithError("the live view did not start on the pseudo-terminal");
      if (run.pid > 0) run.Stop();
      return;
    }
    // Keys at a steady rate for g_seconds.
    const size_t from = run.out.size();
    const auto [keys, elapsed] = KeysAtRate(keys_per_second, [&] { run.Type("\x1b[C"); }, [&](int ms) { run.Read(ms); });
    const size_t frames = Count(run.out, FrameMark(mode), from);
    const size_t bytes = run.out.size() - from;
    // Settle, then single keys: each timed to the end of its frame.
    run.ReadUntil("never", run.out.size(), 300);
    std::vector<double> latency;
    for (int i = 0; i < 10; ++i) {
      const size_t at = run.out.size();
      const auto t0 = Clock::now();
      run.Type("\x1b[C");
      if (!run.ReadUntil(kReadoutEnd, at, 5000)) break;
      latency.push_back(Ms(Clock::now() - t0));
      run.ReadUntil("never", run.out.size(), 100);
    }
    if (run.Stop() != 0) state.SkipWithError("the live view did not end with status 0");
    SetFrameCounters(state, keys, elapsed, static_cast<double>(frames), latency);
    state.counters["kB_per_frame"] = frames > 0 ? static_cast<double>(bytes) / frames / 1e3 : 0;
  }
}

// ---- the window on Xvfb --------------------------------------------------------

pid_t g_xvfb = -1;

pid_t SpawnInWindow() {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  if (::chdir(g_dir.c_str()) != 0) ::_exit(120);
  const int null = ::open("/dev/null", O_RDWR);
  ::dup2(null, 0);
  ::dup2(null, 1);
  ::dup2(null, 2);
  ::setenv("TERRALOG_SCREEN", "window", 1);
  ::unsetenv("TERRALOG_SNAPSHOT");
  ::unsetenv("WAYLAND_DISPLAY");
  ::unsetenv("SDL_VIDEODRIVER");
  ExecOrbview();
}

struct Damage {
  Display* d = nullptr;
  int event_base = 0, error_base = 0;
  ::Damage damage = 0;
  long long reports = 0;

  // Takes the reports waiting, or waits for one up to `ms`.
  void Take(int ms) {
    XFlush(d);
    if (XPending(d) == 0) {
      pollfd p{.fd = ConnectionNumber(d), .events = POLLIN, .revents = 0};
      if (::poll(&p, 1, ms) <= 0) return;
    }
    while (XPending(d) > 0) {
      XEvent e;
      XNextEvent(d, &e);
      if (e.type == event_base + XDamageNotify) ++reports;
    }
  }
  // Waits for the next report up to `ms`; false if none came.
  bool Next(int ms) {
    const long long before = reports;
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (reports == before && Clock::now() < end) Take(5);
    return reports != before;
  }
  void Quiet(int ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) Take(5);
  }
};

void Press(Display* d, KeySym sym) {
  const KeyCode code = XKeysymToKeycode(d, sym);
  XTestFakeKeyEvent(d, code, True, 0);
  XTestFakeKeyEvent(d, code, False, 0);
  XFlush(d);
}

void BM_Window(benchmark::State& state, int keys_per_second) {
  for (auto _ : state) {
    const pid_t pid = SpawnInWindow();
    Damage dm;
    XClient x;
    dm.d = x.display();
    const Window w = x.ok() ? x.WindowOf(pid) : 0;
    if (w == 0 || !XDamageQueryExtension(dm.d, &dm.event_base, &dm.error_base)) {
      state.SkipWithError("no window, or no damage reports");
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
      return;
    }
    // Every drawing on the window reported, each rectangle apart.
    dm.damage = XDamageCreate(dm.d, w, XDamageReportRawRectangles);
    XSetInputFocus(dm.d, w, RevertToParent, CurrentTime);
    dm.Quiet(500);  // the first frame and the window's own exposures

    const long long from = dm.reports;
    const auto [keys, elapsed] =
        KeysAtRate(keys_per_second, [&] { Press(dm.d, XK_Right); }, [&](int ms) { dm.Take(ms); });
    const long long frames = dm.reports - from;
    dm.Quiet(300);
    std::vector<double> latency;
    for (int i = 0; i < 10; ++i) {
      const auto t0 = Clock::now();
      Press(dm.d, XK_Right);
      if (!dm.Next(5000)) break;
      latency.push_back(Ms(Clock::now() - t0));
      dm.Quiet(100);
    }
    Press(dm.d, XK_q);
    XDamageDestroy(dm.d, dm.damage);
    XSync(dm.d, False);
    int status = 0;
    const auto end = Clock::now() + std::chrono::seconds(10);
    while (::waitpid(pid, &status, WNOHANG) != pid) {
      if (Clock::now() > end) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        state.SkipWithError("the live view did not end");
        return;
      }
      ::usleep(10000);
    }
    SetFrameCounters(state, keys, elapsed, static_cast<double>(frames), latency);
  }
}

// ---- real terminals on Xvfb ------------------------------------------------------

bool Installed(const char* path) { return ::access(path, X_OK) == 0; }

// The terminal's command line that runs `relay STATS orbview --live ...`:
// xterm as a VT340 with its sixel limit raised, or kitty on software
// rendering, both with room for the picture at twice its size.
std::vector<std::string> TerminalCommand(const std::string& terminal, const std::string& stats) {
  std::vector<std::string> c;
  if (terminal == "xterm")
    c = {"/usr/bin/xterm", "-ti", "vt340", "-xrm", "XTerm*maxGraphicSize: 1400x800", "-b", "0", "-bg", "black",
         "-fg", "white", "-fn", "10x20", "-geometry", "140x40+0+0", "-e"};
  else
    c = {"/usr/bin/kitty", "--config", "NONE", "-o", "initial_window_width=1500", "-o",
         "initial_window_height=850", "-o", "remember_window_size=no", "-o", "window_padding_width=0"};
  c.push_back(LIVE_RELAY_EXE);
  c.push_back(stats);
  c.push_back(ORBVIEW_EXE);
  c.insert(c.end(), kArgs.begin(), kArgs.end());
  return c;
}

struct Stats {
  std::vector<long long> pictures, readouts;
  long long bytes = 0;
};

Stats ReadStats(const std::string& path) {
  Stats s;
  if (FILE* f = std::fopen(path.c_str(), "r")) {
    char what[16];
    long long ns = 0;
    while (std::fscanf(f, "%15s %lld", what, &ns) == 2) {
      if (std::strcmp(what, "picture") == 0) s.pictures.push_back(ns);
      if (std::strcmp(what, "readout") == 0) s.readouts.push_back(ns);
      if (std::strcmp(what, "bytes") == 0) s.bytes = ns;
    }
    std::fclose(f);
  }
  return s;
}

long long MonotonicNs() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// `orbview --live` in a real terminal: keys typed into its window through
// the server's test input, frames counted as they are written into the
// terminal (which holds the program back when it reads more slowly).
void BM_RealTerminal(benchmark::State& state, std::string terminal, std::string mode, int keys_per_second) {
  for (auto _ : state) {
    const std::string stats = g_dir + "/stats-" + terminal + "-" + mode + ".txt";
    std::filesystem::remove(stats);
    std::vector<std::string> cmd = TerminalCommand(terminal, stats);
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (::chdir(g_dir.c_str()) != 0) ::_exit(120);
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(null, 2);
      ::setenv("TERRALOG_SCREEN", "terminal", 1);
      ::setenv("TERRALOG_TERMINAL", mode.c_str(), 1);
      ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
      ::unsetenv("TERRALOG_SNAPSHOT");
      ::unsetenv("TMUX");
      ::unsetenv("WAYLAND_DISPLAY");
      std::vector<char*> argv;
      for (std::string& a : cmd) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    auto fail = [&](const char* why) {
      state.SkipWithError(why);
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    };
    XClient x;
    Display* d = x.display();
    const Window w = x.ok() ? x.WindowOf(pid, 20) : 0;
    if (w == 0) {
      fail("no terminal window");
      return;
    }
    // The first frame's readout, then a moment for the terminal to settle.
    const auto until = Clock::now() + std::chrono::seconds(20);
    while (ReadStats(stats).readouts.empty() && Clock::now() < until) ::usleep(20000);
    if (ReadStats(stats).readouts.empty()) {
      fail("the live view showed no frame in the terminal");
      return;
    }
    ::usleep(500000);
    XSetInputFocus(d, w, RevertToParent, CurrentTime);
    XSync(d, False);
    const long long start = MonotonicNs();
    const auto [keys, elapsed] =
        KeysAtRate(keys_per_second, [&] { Press(d, XK_Right); }, [](int ms) { ::usleep(static_cast<useconds_t>(ms) * 1000); });
    const long long stop = MonotonicNs();
    ::usleep(500000);
    std::vector<long long> sent;
    for (int i = 0; i < 10; ++i) {
      sent.push_back(MonotonicNs());
      Press(d, XK_Right);
      ::usleep(300000);
    }
    Press(d, XK_q);
    int status = 0;
    const auto end = Clock::now() + std::chrono::seconds(20);
    while (::waitpid(pid, &status, WNOHANG) != pid) {
      if (Clock::now() > end) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        break;
      }
      ::usleep(10000);
    }
    const Stats st = ReadStats(stats);
    size_t frames = 0;
    for (const long long ns : st.pictures) frames += ns >= start && ns <= stop;
    std::vector<double> latency;
    for (const long long t : sent)
      for (const long long ns : st.readouts)
        if (ns > t) {
          latency.push_back(static_cast<double>(ns - t) / 1e6);
          break;
        }
    SetFrameCounters(state, keys, elapsed, static_cast<double>(frames), latency);
    state.counters["kB_per_frame"] =
        st.pictures.empty() ? 0 : static_cast<double>(st.bytes) / static_cast<double>(st.pictures.size()) / 1e3;
  }
}

// ---- in process: where a shown frame's time goes --------------------------------

// A picture of the shipped map as a live frame leaves it on the screen.
pc::Picture DrawnPicture(float lon) {
  ::setenv("TERRALOG_SCREEN", "none", 1);
  pc::Reset();
  SetView(lon);
  OrbStartGraphics();
  LiveRewindMap(MapFile);
  OrbDrawPicture();
  MapClose(MapFile);
  pc::Picture p;
  pc::MonitorPicture(p);
  OrbEnd();
  return p;
}

// The window's costs: the picture's conversion to RGB (MonitorPicture), the
// 1280 x 700 frame composed, and the whole show, in a window of this
// process on the Xvfb server.
void BM_WindowParts(benchmark::State& state) {
  const pc::Picture a = DrawnPicture(15), b = DrawnPicture(26.6f);
  ::setenv("TERRALOG_SCREEN", "window", 1);
  pc::Reset();
  SetView(15);
  OrbStartGraphics();
  LiveRewindMap(MapFile);
  OrbDrawPicture();
  MapClose(MapFile);
  if (std::strcmp(view::PresenterName(), "window") != 0) {
    state.SkipWithError("no window");
    OrbEnd();
    return;
  }
  pc::Picture shown;
  view::PresentFrame();
  if (!view::WindowReadBack(shown)) {
    state.SkipWithError("the window shows nothing");
    OrbEnd();
    return;
  }
  std::vector<double> convert, compose, show;
  std::vector<uint32_t> frame;
  pc::Picture p;
  int i = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    pc::MonitorPicture(p);
    const auto t1 = Clock::now();
    view::ComposeWindowFrame(i % 2 ? a : b, shown.width, shown.height, view::Aspect::Square, frame);
    const auto t2 = Clock::now();
    view::kWindowView.show(i % 2 ? a : b);
    const auto t3 = Clock::now();
    ++i;
    convert.push_back(Ms(t1 - t0));
    compose.push_back(Ms(t2 - t1));
    show.push_back(Ms(t3 - t2));
  }
  OrbEnd();
  state.counters["window_w"] = shown.width;
  state.counters["window_h"] = shown.height;
  state.counters["to_rgb_ms"] = Median(convert);
  state.counters["compose_ms"] = Median(compose);
  state.counters["show_ms"] = Median(show);
  state.counters["upload_ms"] = Median(show) - Median(compose);
  state.counters["show_x_draw"] = Median(show) / g_frame_ms;
}

// The terminal view's work for a frame: the picture resampled to
// 1280 x 700 and encoded in the mode.
void BM_TerminalEncode(benchmark::State& state, std::string mode) {
  const pc::Picture a = DrawnPicture(15), b = DrawnPicture(26.6f);
  const int w = a.width * 2, h = a.height * 2;
  std::vector<uint8_t> frame(static_cast<size_t>(w) * h);
  view::IndexedPicture ip;
  std::string out, png;
  size_t bytes = 0;
  std::vector<double> ms;
  int i = 0;
  for (auto _ : state) {
    const pc::Picture& p = i++ % 2 ? a : b;
    out.clear();
    const auto t0 = Clock::now();
    if (!view::IndexPicture(p, ip)) {
      state.SkipWithError("more than 256 colours");
      return;
    }
    view::ResampleIndexed(ip, frame.data(), w, 0, 0, w, h);
    if (mode == "sixels") {
      view::AppendSixelsIndexed(out, frame.data(), ip.palette, w, h);
    } else {
      png.clear();
      view::AppendLivePngIndexed(png, frame.data(), ip.palette, w, h);
      view::AppendKittyPng(out, png, 1, w / 10, h / 20);
    }
    ms.push_back(Ms(Clock::now() - t0));
    bytes += out.size();
  }
  state.counters["encode_ms"] = Median(ms);
  state.counters["kB_per_frame"] = static_cast<double>(bytes) / static_cast<double>(i) / 1e3;
  state.counters["encode_x_draw"] = Median(ms) / g_frame_ms;
}

}  // namespace

int main(int argc, char** argv) {
  view::Install();
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (const char* v = bench::OptionValue(argv[i], "--seconds="))
      g_seconds = std::max(0.5, std::atof(v));
    else
      args.push_back(argv[i]);
  }
  int n = static_cast<int>(args.size());
  benchmark::Initialize(&n, args.data());
  ::unsetenv("TERRALOG_SNAPSHOT");
  ::signal(SIGPIPE, SIG_IGN);

  g_dir = bench::MakeScratchDir("live-view-bench");
  std::filesystem::copy_file(TERRALOG_WORLD_MAP, g_dir + "/world.tlg");
  g_xvfb = StartXvfb("1920x1080x24");

  auto manual = [](benchmark::internal::Benchmark* b) {
    b->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
  };
  // The reference before each group, so that each ratio is of its own time.
  manual(benchmark::RegisterBenchmark("Draw/frame", BM_Draw));
  for (const char* mode : {"sixels", "kitty"})
    benchmark::RegisterBenchmark((std::string("TerminalEncode/") + mode).c_str(), BM_TerminalEncode,
                                 std::string(mode))
        ->Iterations(40)
        ->Unit(benchmark::kMillisecond);
  for (const char* mode : {"sixels", "kitty", "symbols"})
    for (int rate : {30, 100}) {
      if (std::strcmp(mode, "symbols") == 0 && rate != 100) continue;
      manual(benchmark::RegisterBenchmark("Draw/frame", BM_Draw));
      manual(benchmark::RegisterBenchmark(
          ("Terminal/" + std::string(mode) + "/keys_per_s:" + std::to_string(rate)).c_str(), BM_Terminal,
          std::string(mode), rate));
    }
  if (g_xvfb > 0) {
    benchmark::RegisterBenchmark("WindowParts", BM_WindowParts)->Iterations(40)->Unit(benchmark::kMillisecond);
    for (int rate : {30, 100}) {
      manual(benchmark::RegisterBenchmark("Draw/frame", BM_Draw));
      manual(benchmark::RegisterBenchmark(("Window/keys_per_s:" + std::to_string(rate)).c_str(), BM_Window, rate));
    }
  }
  if (g_xvfb > 0) {
    const struct {
      const char* terminal;
      const char* path;
      const char* mode;
    } real[] = {{"xterm", "/usr/bin/xterm", "sixels"}, {"kitty", "/usr/bin/kitty", "kitty"}};
    for (const auto& r : real) {
      if (!Installed(r.path)) continue;
      manual(benchmark::RegisterBenchmark("Draw/frame", BM_Draw));
      manual(benchmark::RegisterBenchmark(
          (std::string("RealTerminal/") + r.terminal + "/" + r.mode + "/keys_per_s:100").c_str(), BM_RealTerminal,
          std::string(r.terminal), std::string(r.mode), 100));
    }
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_xvfb > 0) {
    ::kill(g_xvfb, SIGTERM);
    ::waitpid(g_xvfb, nullptr, 0);
  }
  std::filesystem::remove_all(g_dir);
}
