// The live view's loop, options, map in memory and plain-run line.
#include "live/live.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>

#include "console/console.h"
#include "console/mapfile.h"
#include "mapdata/map_image.h"
#include "mapdata/map_pass.h"
#if TERRALOG_GIF
#include "live/gif.h"
#endif
#include "pc/pc.h"

namespace {

// ---- options ------------------------------------------------------------------

[[noreturn]] void UsageError(const char* command, const std::string& what) {
  const std::string line = std::string(command) + ": " + what + " (try --help)\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::exit(2);
}

// ---- the map in memory ----------------------------------------------------------

MapImage g_map;

#if !TERRALOG_GIF
// An edition without GIF recordings.
class GifRecording {
 public:
  bool Start(const char*) {
    std::fprintf(stderr, "%s: this edition records nothing\n", program_invocation_short_name);
    return false;
  }
  bool Active() const { return false; }
  void Frame(const pc::Picture&, long long) {}
  void Stop(long long) {}
};
#endif

// ---- the loop -----------------------------------------------------------------

long long NowNs() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

bool InputWaiting() { return view::PointerPending() || pc::DosInputWaiting(); }

// A display's refresh interval: a frame shown sooner after the one
// before would not be seen.
constexpr long long kDisplayIntervalNs = 1000000000LL / 60;

void Bell() {
  ConWrite("\a");
  ConFlush();
}

struct Loop {
  explicit Loop(const LiveProgram& program) : p(program) {}
  const LiveProgram& p;
  bool dirty = true;       // the answers changed since the last frame shown
  bool quit = false;
  bool help = false;       // the keys are in the readout
  GifRecording gif;
  pc::Picture picture;
  // The last frame's drawing and showing, and when it was shown.
  long long draw_ns = 0, present_ns = 0, shown_ns = 0;

  bool HasView() const { return std::strcmp(view::PresenterName(), "none") != 0; }

  void ShowReadout() {
    const std::string text = help ? p.keys : p.readout() + (gif.Active() ? ", recording" : "");
    view::SetReadout(text);
    view::SetAnswers(p.answers());
  }

  void Apply(LiveMove m) {
    if (m == LiveMove::kMoved) dirty = true;
    if (m == LiveMove::kRefused) Bell();
  }

  void ToggleRecording() {
    if (gif.Active()) {
      gif.Stop(NowNs());
    } else if (gif.Start(p.name)) {
      dirty = true;  // the first frame of the recording
    }
    ShowReadout();
    view::PresentFrame();
  }

  void SwitchDisplay(int d) {
    if (d == p.display()) return;
    if (gif.Active()) gif.Stop(NowNs());  // a recording keeps one picture size
    view::KeepSession(true);
    p.end();
    view::KeepSession(false);
    p.set_display(d);
    dirty = true;
  }

  void Key(int k) {
    const bool was_help = help;
    help = false;
    switch (k) {
      case 13: case 27: case 'q':
        quit = true;
        return;
      case '?':
        help = !was_help;
        ShowReadout();
        view::PresentFrame();
        if (!HasView() && help) std::fprintf(stderr, "%s\n", p.keys);
        return;
      case 'r':
        ToggleRecording();
        return;
      case '1': case '2': case '3': case '4': case '5':
        SwitchDisplay(k - '0');
        return;
      case kLiveExtended + 71:  // Home
        p.home();
        dirty = true;
        return;
      case kLiveExtended + 134:  // F12
        view::SavePicture();
        return;
      default:
        Apply(p.key(k));
        if (was_help) {
          ShowReadout();
          view::PresentFrame();
        }
        return;
    }
  }

  void TakeInput() {
    while (!quit && InputWaiting()) {
      if (view::PointerPending()) {
        pc::MonitorPicture(picture);
        Apply(p.pointer(view::TakePointer(), picture.width, picture.height));
        continue;
      }
      int k = pc::DosReadKey();
      if (k == 0) k = kLiveExtended + pc::DosReadKey();
      Key(k);
      // Without a view a recording still keeps the frame of every move.
      if (dirty && gif.Active() && !HasView()) Frame(false);
    }
  }

  // Draws the frame for the answers. With `droppable`, a frame that newer
  // input overtakes is dropped and the newest state drawn instead, as long
  // as that frame can still be shown within a display interval of the last
  // one shown; otherwise the overtaken frame is shown, being nearer the
  // newest state than the picture on the screen, so that keys repeating
  // faster than frames are drawn never leave the picture standing.
  void Frame(bool droppable) {
    const long long start = NowNs();
    view::HoldRefresh(true);
    p.draw();
    view::HoldRefresh(false);
    const long long drawn = NowNs();
    draw_ns = drawn - start;
    if (droppable && drawn + draw_ns + present_ns <= shown_ns + kDisplayIntervalNs && InputWaiting()) return;
    dirty = false;
    ShowReadout();
    view::PresentFrame();
    if (gif.Active()) {
      pc::MonitorPicture(picture);
      gif.Frame(picture, NowNs());
    }
    shown_ns = NowNs();
    present_ns = shown_ns - drawn;
  }

  int Run() {
    Frame(false);
    for (;;) {
      TakeInput();
      if (quit) break;
      // Without a view nothing is shown: a frame is drawn only for a
      // recording, which then keeps every one.
      if (dirty && (HasView() || gif.Active())) {
        Frame(HasView());
        continue;
      }
      while (!InputWaiting()) {
      }
    }
    if (dirty) Frame(false);
    if (gif.Active()) gif.Stop(NowNs());
    view::SetReadout("");
    view::SetAnswers("");
    p.end();
    ConFlush();
    const std::string line = "printf '" + LivePrintfFormat(p.answers()) + "' | " + p.command + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    return 0;
  }
};

}  // namespace

bool LiveReadNumber(const char* text, float& out) {
  const std::string_view t(text);
  size_t i = 0, n = t.size();
  if (n == 0) return false;
  if (t[i] == '+' || t[i] == '-') ++i;
  size_t mant = 0;
  auto digit = [&](size_t k) { return k < n && t[k] >= '0' && t[k] <= '9'; };
  while (digit(i)) ++i, ++mant;
  if (i < n && t[i] == '.') {
    ++i;
    while (digit(i)) ++i, ++mant;
  }
  if (mant == 0) return false;
  if (i < n && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
    size_t exp = 0;
    while (digit(i)) ++i, ++exp;
    if (exp == 0) return false;
  }
  if (i != n) return false;
  out = std::strtof(text, nullptr);
  return std::isfinite(out);
}

void LiveParseOptions(int argc, char** argv, const char* command, std::vector<LiveOption>& options) {
  for (int i = 2; i < argc; ++i) {
    const std::string_view arg = argv[i];
    LiveOption* o = nullptr;
    for (LiveOption& c : options)
      if (arg == c.name) o = &c;
    if (o == nullptr) UsageError(command, "unknown argument '" + ConShown(arg) + "'");
    if (i + 1 >= argc) UsageError(command, std::string(o->name) + " needs a value");
    const char* v = argv[++i];
    if (o->text != nullptr) {
      const size_t len = std::strlen(v);
      if (len == 0 || len > o->max_length || std::memchr(v, '\n', len) != nullptr)
        UsageError(command, std::string(o->name) + " takes a file name of 1 to " +
                                std::to_string(o->max_length) + " characters: '" + ConShown(v) + "'");
      *o->text = v;
    } else {
      float f = 0;
      if (!LiveReadNumber(v, f) || f < o->lo || f > o->hi || (o->whole && f != std::floor(f)))
        UsageError(command, std::string(o->name) + " takes a " + (o->whole ? "whole number" : "number") +
                                " from " + LiveText(o->lo) + " to " + LiveText(o->hi) + ": '" +
                                ConShown(v) + "'");
      *o->value = f;
    }
    o->given = true;
  }
}

std::string LiveText(float v) {
  if (v == 0) return "0";
  char buf[64];
  for (int decimals = 0; decimals <= 9; ++decimals) {
    std::snprintf(buf, sizeof buf, "%.*f", decimals, static_cast<double>(v));
    if (std::strtof(buf, nullptr) == v) return buf;
  }
  std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v));
  return buf;
}

float LiveRound(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return std::strtof(buf, nullptr);
}

void LiveLoadMap(MapReader& reader) {
  if (!MapLoad(g_map, reader)) {
    if (errno == EFBIG)
      ConFail("the map data file is larger than 1 GiB, the most the live view reads:", reader.name);
    ConMapReadFailed(reader, errno);
  }
  // The threads of the map pass stay for every frame.
  MapOpenImage(reader, g_map);
  const int threads = ConMapPassThreads(reader);
  if (threads > 1) MapPassKeepThreads(threads);
  MapClose(reader);
}

void LiveRewindMap(MapReader& reader) { MapOpenImage(reader, g_map); }

std::string LivePrintfFormat(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '%') out += "%%";
    else if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out;
}

int LiveRun(const LiveProgram& program) {
  Loop loop(program);
  return loop.Run();
}
