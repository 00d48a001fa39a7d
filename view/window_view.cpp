// The window view: the monitor's picture in an SDL window on the desktop's
// display (X11 or Wayland; SDL's invisible drivers are no window), resizable,
// scaled sharply: every dot the same whole number of pixels along each axis
// as far as the window allows, that image stretched smoothly over what is
// left, letterboxed in black. Its shape follows TERRALOG_ASPECT: square
// dots, or the old monitor's 4:3 screen. Keys typed in it go to the
// keyboard as console codes, except F10 (square dots or the monitor's
// shape), F11 (full screen) and F12 (the picture saved as
// <program>-NNNN.png). Closing it, Ctrl-C in it, or its destruction by
// another client is the break; a lost connection to the display ends the
// program with the error report. Xlib's error handlers are our own, and no
// SDL or Xlib call is made from inside them.
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "settings/settings.h"
#include "view/display_probe.h"
#include "view/internal.h"
#include "view/libraries.h"

namespace view {
namespace {

struct View {
  SDL_Window* window = nullptr;
  ::Window x_window = 0;  // the window on an X display, 0 under Wayland
  bool shown = false;     // sized for its first graphics picture and mapped
  bool fullscreen = false;
  Aspect aspect = Aspect::Square;
  int sized_w = 0, sized_h = 0;  // the size we last gave it
  std::string title;
  Picture picture;               // the last one shown, for repaints
  std::vector<uint32_t> frame;   // the window's pixels as last composed
  int frame_w = 0, frame_h = 0;
  bool dragging = false;         // the first button is down
  int drag_x = 0, drag_y = 0;    // where the drag last was, in dots
};
View g_view;
bool g_repaint = false;  // the window was exposed or resized
std::string g_failure;   // why the last WindowOpen failed

// What Xlib's handlers found, looked at once SDL has returned.
bool g_window_gone = false;   // destroyed by another client
bool g_display_lost = false;  // the connection is gone: no more SDL calls
bool g_handlers = false;

int OnXError(::Display*, XErrorEvent* e) {
  // A request on our window after another client destroyed it. Any other
  // error (a window manager's frame gone, say) harms nothing of ours.
  if (g_view.x_window != 0 && e->resourceid == g_view.x_window &&
      (e->error_code == BadWindow || e->error_code == BadDrawable))
    g_window_gone = true;
  return 0;
}

int OnXIOError(::Display* d) {
  g_display_lost = true;
  std::fflush(stdout);
  std::fprintf(stderr, "%s: lost the connection to the display \"%s\"\n",
               program_invocation_short_name, settings::Shown(DisplayString(d)).c_str());
  std::exit(1);  // the exit handlers close the window without SDL
}

void InstallXHandlers() {
  if (g_handlers || !LoadLibrary(Library::kX11)) return;
  g_handlers = true;
  XSetErrorHandler(OnXError);
  XSetIOErrorHandler(OnXIOError);
}

// After SDL calls: a window destroyed from outside is the break.
void CheckX() {
  if (g_window_gone) TermBreak();
}

// Second codes of the keys that come as 0 and a code.
uint8_t ExtendedCode(SDL_Keycode key) {
  switch (key) {
    case SDLK_UP: return 72;
    case SDLK_DOWN: return 80;
    case SDLK_LEFT: return 75;
    case SDLK_RIGHT: return 77;
    case SDLK_HOME: return 71;
    case SDLK_END: return 79;
    case SDLK_PAGEUP: return 73;
    case SDLK_PAGEDOWN: return 81;
    case SDLK_INSERT: return 82;
    case SDLK_DELETE: return 83;
    case SDLK_F1: case SDLK_F2: case SDLK_F3: case SDLK_F4: case SDLK_F5:
    case SDLK_F6: case SDLK_F7: case SDLK_F8: case SDLK_F9:
      return static_cast<uint8_t>(59 + (key - SDLK_F1));
    default: return 0;
  }
}

// Keys that give one byte without a text event.
int PlainCode(const SDL_Keysym& k) {
  switch (k.sym) {
    case SDLK_RETURN: case SDLK_KP_ENTER: return 13;
    case SDLK_BACKSPACE: return 8;
    case SDLK_ESCAPE: return 27;
    case SDLK_TAB: return 9;
    default: break;
  }
  if ((k.mod & KMOD_CTRL) && k.sym >= SDLK_a && k.sym <= SDLK_z) return k.sym - SDLK_a + 1;
  return -1;
}

// The window's first size for a picture: square dots a whole number of
// pixels each; the monitor's shape a whole number of pixels a line high;
// as large as that fits in most of the desktop.
void FirstSize(const Picture& p, Aspect aspect, int& w, int& h) {
  int desk_w = 1280, desk_h = 1024;
  SDL_DisplayMode mode;
  const int display = SDL_GetWindowDisplayIndex(g_view.window);
  if (SDL_GetDesktopDisplayMode(display < 0 ? 0 : display, &mode) == 0 && mode.w > 0 && mode.h > 0) {
    desk_w = mode.w;
    desk_h = mode.h;
  }
  const Size s = WholeFit(p, aspect, desk_w * 9 / 10, desk_h * 8 / 10);
  w = s.w;
  h = s.h;
}

std::string TitleOf(const Picture& p) {
  if (!Readout().empty()) return Readout();
  char t[160];
  if (p.graphics)
    std::snprintf(t, sizeof t, "%s: %d x %d, %d colours", program_invocation_short_name, p.width,
                  p.height, p.colours);
  else
    std::snprintf(t, sizeof t, "%s: text", program_invocation_short_name);
  return t;
}

// Composes the last picture for the window's surface and shows it.
void Present() {
  if (g_display_lost || !g_view.shown) return;
  SDL_Surface* s = SDL_GetWindowSurface(g_view.window);
  if (s == nullptr) {
    CheckX();
    return;
  }
  ComposeWindowFrame(g_view.picture, s->w, s->h, g_view.aspect, g_view.frame);
  g_view.frame_w = s->w;
  g_view.frame_h = s->h;
  if (SDL_MUSTLOCK(s)) SDL_LockSurface(s);
  SDL_ConvertPixels(s->w, s->h, SDL_PIXELFORMAT_RGB888, g_view.frame.data(), s->w * 4,
                    s->format->format, s->pixels, s->pitch);
  if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
  SDL_UpdateWindowSurface(g_view.window);
  CheckX();
}

// F10: the other shape; a window still at the size we gave it takes the
// new shape's size.
void ToggleAspect() {
  g_view.aspect = g_view.aspect == Aspect::Square ? Aspect::Monitor : Aspect::Square;
  if (!g_view.fullscreen && g_view.picture.width > 0) {
    int w = 0, h = 0;
    SDL_GetWindowSize(g_view.window, &w, &h);
    if (w == g_view.sized_w && h == g_view.sized_h) {
      FirstSize(g_view.picture, g_view.aspect, g_view.sized_w, g_view.sized_h);
      SDL_SetWindowSize(g_view.window, g_view.sized_w, g_view.sized_h);
    }
  }
  g_repaint = true;
}

void ToggleFullscreen() {
  g_view.fullscreen = !g_view.fullscreen;
  SDL_SetWindowFullscreen(g_view.window, g_view.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  g_repaint = true;
}

// The window pixel (x, y) as a dot of the shown picture, counted from the
// top-left; outside the picture, the nearest dot beyond its edge.
void DotAt(int x, int y, int& dx, int& dy) {
  const Picture& p = g_view.picture;
  int w = 0, h = 0;
  SDL_GetWindowSize(g_view.window, &w, &h);
  const Size area = FitShape(p, g_view.aspect, std::max(w, 1), std::max(h, 1));
  const int x0 = (w - area.w) / 2, y0 = (h - area.h) / 2;
  dx = static_cast<int>(std::floor(static_cast<double>(x - x0) * p.width / area.w));
  dy = static_cast<int>(std::floor(static_cast<double>(y - y0) * p.height / area.h));
}

void OnPointer(const SDL_Event& e) {
  if (g_view.picture.width <= 0) return;
  int x = 0, y = 0;
  switch (e.type) {
    case SDL_MOUSEBUTTONDOWN:
      if (e.button.button != SDL_BUTTON_LEFT) return;
      g_view.dragging = true;
      DotAt(e.button.x, e.button.y, g_view.drag_x, g_view.drag_y);
      return;
    case SDL_MOUSEBUTTONUP:
      if (e.button.button == SDL_BUTTON_LEFT) g_view.dragging = false;
      return;
    case SDL_MOUSEMOTION:
      if (!g_view.dragging || (e.motion.state & SDL_BUTTON_LMASK) == 0) return;
      DotAt(e.motion.x, e.motion.y, x, y);
      if (x == g_view.drag_x && y == g_view.drag_y) return;
      PresenterPointerDrag(g_view.drag_x, g_view.drag_y, x, y);
      g_view.drag_x = x;
      g_view.drag_y = y;
      return;
    case SDL_MOUSEWHEEL: {
      int mx = 0, my = 0;
      SDL_GetMouseState(&mx, &my);
      DotAt(mx, my, x, y);
      PresenterPointerWheel(x, y, e.wheel.y);
      return;
    }
    default:
      return;
  }
}

void OnEvent(const SDL_Event& e) {
  switch (e.type) {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEMOTION:
    case SDL_MOUSEWHEEL:
      OnPointer(e);
      return;
    case SDL_QUIT:
      TermBreak();  // closing the window is the break key
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) TermBreak();
      if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
        g_repaint = true;
      return;
    case SDL_KEYDOWN: {
      const SDL_Keysym& k = e.key.keysym;
      if (k.sym == SDLK_F10 || k.sym == SDLK_F11 || k.sym == SDLK_F12) {
        if (e.key.repeat) return;
        if (k.sym == SDLK_F10) ToggleAspect();
        if (k.sym == SDLK_F11) ToggleFullscreen();
        if (k.sym == SDLK_F12) SavePicture();
        return;
      }
      if (k.sym == SDLK_c && (k.mod & KMOD_CTRL)) TermBreak();
      if (const uint8_t code = ExtendedCode(k.sym); code != 0) {
        QueueKey(0);
        QueueKey(code);
        return;
      }
      if (const int b = PlainCode(k); b >= 0) QueueKey(static_cast<uint8_t>(b));
      return;
    }
    case SDL_TEXTINPUT: {
      // UTF-8: ASCII as it is, the Latin-1 range as its code, others dropped.
      const auto* s = reinterpret_cast<const unsigned char*>(e.text.text);
      while (*s != 0) {
        if (*s < 0x80) {
          QueueKey(*s++);
        } else if ((*s & 0xE0) == 0xC0 && (s[1] & 0xC0) == 0x80) {
          const unsigned cp = ((s[0] & 0x1Fu) << 6) | (s[1] & 0x3Fu);
          if (cp < 0x100) QueueKey(static_cast<uint8_t>(cp));
          s += 2;
        } else {
          ++s;
          while ((*s & 0xC0) == 0x80) ++s;
        }
      }
      return;
    }
    default:
      return;
  }
}

bool IsDesktopDriver(const char* name) {
  return name != nullptr && (std::strcmp(name, "x11") == 0 || std::strcmp(name, "wayland") == 0);
}

bool Set(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0';
}

// SDL's video on the desktop's display, or false with g_failure set. SDL
// is asked for exactly the driver the environment names (X11 before
// Wayland), never its invisible ones.
bool StartVideo() {
  if (SDL_WasInit(SDL_INIT_VIDEO) != 0) return true;
  // The break key stays ours: SDL would turn SIGINT into a quit event.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // The window's own frame buffer, not one through OpenGL: opens in a
  // millisecond instead of a tenth of a second.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (Set("SDL_VIDEODRIVER")) {  // the user's own choice
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      g_failure = SDL_GetError();
      return false;
    }
    if (IsDesktopDriver(SDL_GetCurrentVideoDriver())) return true;
    g_failure = std::string("SDL's \"") + SDL_GetCurrentVideoDriver() + "\" video driver shows no window";
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  if (!Set("DISPLAY") && !Set("WAYLAND_DISPLAY")) {
    g_failure = "no desktop display (DISPLAY and WAYLAND_DISPLAY are not set)";
    return false;
  }
  g_failure.clear();
  for (const char* driver : {"x11", "wayland"}) {
    const bool x11 = std::strcmp(driver, "x11") == 0;
    const char* where = std::getenv(x11 ? "DISPLAY" : "WAYLAND_DISPLAY");
    if (where == nullptr || *where == '\0') continue;
    // An X display that never answers would hang the X library's open.
    // The probe's connection stays open until the X library has its own,
    // so a server with no other client does not reset in between.
    std::string why;
    int probe = -1;
    if (x11 && !DisplayAnswers(where, kDisplayAnswerMs, why, &probe)) {
      if (!g_failure.empty()) g_failure += ", ";
      g_failure += why;
      continue;
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
    const bool opened = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    if (probe >= 0) ::close(probe);
    if (opened) return true;
    if (!g_failure.empty()) g_failure += ", ";
    g_failure += "the display \"" + settings::Shown(where) + "\" cannot be reached";
  }
  return false;
}

}  // namespace

const char* WindowFailure() { return g_failure.c_str(); }

bool WindowOpen() {
  g_window_gone = false;
  if (g_display_lost || !LoadLibrary(Library::kSdl, &g_failure) || !StartVideo()) return false;
  g_view = View{};
  g_view.aspect = AspectSetting();
  // Hidden until the first graphics picture gives it its size.
  g_view.window = SDL_CreateWindow(program_invocation_short_name, SDL_WINDOWPOS_CENTERED,
                                   SDL_WINDOWPOS_CENTERED, 640, 480,
                                   SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
  if (g_view.window == nullptr) {
    g_failure = SDL_GetError();
    return false;
  }
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(g_view.window, &info) && info.subsystem == SDL_SYSWM_X11) {
    g_view.x_window = info.info.x11.window;
    InstallXHandlers();
  }
  return true;
}

void WindowClose() {
  if (g_view.window == nullptr) return;
  SDL_Window* w = g_view.window;
  g_view = View{};  // errors about the old window no longer matter
  if (g_display_lost) return;
  SDL_DestroyWindow(w);
  SDL_PumpEvents();
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

void WindowShow(const Picture& picture) {
  if (g_view.window == nullptr || g_display_lost || picture.width <= 0) return;
  // The picture already on the window is not composed and sent again (a
  // new size or an exposure repaints it from the events).
  const bool same = g_view.shown && !g_view.frame.empty() && picture.width == g_view.picture.width &&
                    picture.height == g_view.picture.height && picture.graphics == g_view.picture.graphics &&
                    picture.rgb == g_view.picture.rgb;
  if (!same) g_view.picture = picture;
  if (!g_view.shown) {
    if (!picture.graphics) return;
    FirstSize(picture, g_view.aspect, g_view.sized_w, g_view.sized_h);
    SDL_SetWindowSize(g_view.window, g_view.sized_w, g_view.sized_h);
    SDL_SetWindowPosition(g_view.window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    SDL_ShowWindow(g_view.window);
    SDL_StartTextInput();  // on the window once it is there
    g_view.shown = true;
    CheckX();
  }
  if (std::string t = TitleOf(picture); t != g_view.title) {
    g_view.title = t;
    SDL_SetWindowTitle(g_view.window, t.c_str());
  }
  if (!same) Present();
}

void WindowPollKeys() {
  if (g_view.window == nullptr || g_display_lost) return;
  SDL_Event e;
  while (SDL_PollEvent(&e)) OnEvent(e);
  CheckX();
  if (g_repaint) Present();  // at once, not at the next refresh
  g_repaint = false;
}

bool WindowReadBack(Picture& out) {
  if (g_view.window == nullptr || g_view.frame.empty()) return false;
  SizePicture(out, g_view.frame_w, g_view.frame_h, true, g_view.picture.colours);
  uint8_t* p = out.rgb.data();
  for (const uint32_t px : g_view.frame) {
    PutRgb(p, px & 0xFFFFFF);
    p += 3;
  }
  return true;
}

// ---- sharp scaling ----------------------------------------------------------

namespace {

// Output pixel i of an axis shows dot a, or a blend of dots a and b with
// b's weight w in 256ths.
struct Tap {
  int a, b, w;
};

// n dots over `length` pixels: each dot k = length / n pixels (at least 1),
// and that image of k n pixels stretched linearly to `length`.
void AxisTaps(int n, int length, std::vector<Tap>& taps) {
  taps.resize(static_cast<size_t>(length));
  const int64_t k = std::max(1, length / n);
  const int64_t m = k * n;
  const int64_t den = 2 * static_cast<int64_t>(length);
  for (int i = 0; i < length; ++i) {
    // The pixel's centre in the k-times image: ((2 i + 1) m - length) / den.
    const int64_t num = (2 * static_cast<int64_t>(i) + 1) * m - length;
    int64_t at = num >= 0 ? num / den : -((-num + den - 1) / den);
    int w = static_cast<int>(((num - at * den) * 256 + den / 2) / den);
    if (w == 256) {
      ++at;
      w = 0;
    }
    if (at < 0) {
      at = 0;
      w = 0;
    }
    const int64_t next = std::min(at + 1, m - 1);
    at = std::min(at, m - 1);
    Tap t{static_cast<int>(at / k), static_cast<int>(next / k), w};
    if (t.a == t.b) t.w = 0;
    taps[static_cast<size_t>(i)] = t;
  }
}

inline uint32_t Blend(uint32_t x, uint32_t y, int w) {
  if (w == 0 || x == y) return x;
  uint32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const int cx = static_cast<int>((x >> shift) & 0xFF), cy = static_cast<int>((y >> shift) & 0xFF);
    out |= static_cast<uint32_t>((cx * (256 - w) + cy * w + 128) >> 8) << shift;
  }
  return out;
}

}  // namespace

void ComposeWindowFrame(const Picture& p, int width, int height, Aspect aspect,
                        std::vector<uint32_t>& out) {
  out.assign(static_cast<size_t>(std::max(width, 0)) * std::max(height, 0), 0);
  if (p.width <= 0 || p.height <= 0 || width <= 0 || height <= 0) return;
  // The largest area of the picture's shape in the window, centred.
  const Size area = FitShape(p, aspect, width, height);
  const int64_t w = area.w, h = area.h;
  const int x0 = static_cast<int>((width - w) / 2), y0 = static_cast<int>((height - h) / 2);

  std::vector<Tap> cols, rows;
  AxisTaps(p.width, static_cast<int>(w), cols);
  AxisTaps(p.height, static_cast<int>(h), rows);
  // Picture rows stretched across, two at a time (the rows a blend needs).
  std::vector<uint32_t> across[2];
  int across_row[2] = {-1, -1};
  std::vector<uint32_t> dots(static_cast<size_t>(p.width));
  auto Across = [&](int row) -> const std::vector<uint32_t>& {
    const int slot = row & 1;  // a blend's two rows are neighbours
    std::vector<uint32_t>& line = across[slot];
    if (across_row[slot] == row) return line;
    across_row[slot] = row;
    line.resize(static_cast<size_t>(w));
    const uint8_t* src = p.rgb.data() + static_cast<size_t>(row) * p.width * 3;
    for (size_t x = 0; x < dots.size(); ++x, src += 3)
      dots[x] = static_cast<uint32_t>(src[0]) << 16 | src[1] << 8 | src[2];
    for (size_t x = 0; x < cols.size(); ++x) {
      const Tap& t = cols[x];
      const uint32_t a = dots[static_cast<size_t>(t.a)];
      line[x] = t.w == 0 ? a : Blend(a, dots[static_cast<size_t>(t.b)], t.w);
    }
    return line;
  };
  for (size_t y = 0; y < rows.size(); ++y) {
    uint32_t* dst = out.data() + (static_cast<size_t>(y0) + y) * width + x0;
    const Tap& t = rows[y];
    if (t.w == 0) {
      const std::vector<uint32_t>& line = Across(t.a);
      std::copy(line.begin(), line.end(), dst);
      continue;
    }
    const std::vector<uint32_t>& upper = Across(t.a);
    const std::vector<uint32_t>& lower = Across(t.b);
    for (size_t x = 0; x < upper.size(); ++x) dst[x] = Blend(upper[x], lower[x], t.w);
  }
}

namespace {
bool HasDesktop() {
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return (x != nullptr && *x != '\0') || (w != nullptr && *w != '\0');
}

void NothingToRedo() {}
int NoKeyFd() { return -1; }

// The readout is the title (TitleOf), set at once.
void WindowReadout(std::string_view) {
  if (g_view.window == nullptr || g_display_lost || !g_view.shown) return;
  if (std::string t = TitleOf(g_view.picture); t != g_view.title) {
    g_view.title = t;
    SDL_SetWindowTitle(g_view.window, t.c_str());
  }
}
}  // namespace

const ViewOps kWindowView = {
    .name = "window",
    .can_try = HasDesktop,
    .open = WindowOpen,
    .close = WindowClose,
    .show = WindowShow,
    .poll_keys = WindowPollKeys,
    .key_fd = NoKeyFd,
    .console_written = NothingToRedo,
    .failure = WindowFailure,
    .readout = WindowReadout,
};

}  // namespace view
